#pragma once
// Whether each job is in trouble, from its schedule and the state of its last run: what --estado prints and
// what the window warns about.
//
// A job is in trouble when its last run failed, or when it has no good backup younger than its limit. The
// limit is three times the job's interval, at least one day (a job without a valid frequency gets one day),
// unless the caller gives one for all jobs. A run that left files out, or was cancelled, is not a good
// backup. A job that has never run is in trouble only once its due time (DataProxBak) plus the limit has
// passed; a job that has run but never made a good backup is in trouble at once.
//
// Nothing recorded is taken on trust: a good backup dated after now is trouble (a clock set back, a state file
// written by hand), and so is a run that started and never recorded its end while no process runs it any more
// (its state is unknown). Looking at the disk as well (--estado), the newest recorded archive must be there,
// with the size recorded when it was written, and, when asked, pass the check that follows each write.
#include "platform/DateTime.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::run {

enum class Situacao {
    Ok,
    UltimaFalhou,
    SemBackupRecente,
    DataNoFuturo,       // the last good backup is dated after now
    EstadoDesconhecido, // a run started and its end was never recorded
    ArquivoAusente,     // the newest recorded archive is gone (or is no longer a file)
    ArquivoAlterado,    // its size is not the one recorded
    ArquivoDanificado,  // it fails the check
};

struct SituacaoTrabalho {
    int32_t idTrabalho = 0;
    std::string descricao;
    std::optional<store::EstadoTrabalho> estado; // none: the job has never run
    std::optional<double> idadeHoras;            // age of the last good backup
    double limiteHoras = 0;
    Situacao situacao = Situacao::Ok;
    std::string motivo; // why the job is in trouble, for a person; empty when there is nothing more to say
};

class VerificadorArquivo;

// How much of the disk the evaluation looks at. Without it (the window's periodic look) only the state file
// is judged.
struct ConferenciaDisco {
    VerificadorArquivo *verificador = nullptr; // also the whole check of the archive, when given
};

// The limit in hours of the job in row `linha`: three times its interval, at least 24.
double LimitePadraoHoras(const store::Table &trabalhos, store::RowId linha, platform::TDateTime agora);

// The job in row `linha`; `limiteHoras` overrides its own limit. Reads the row by identity: the table's current
// row stays where it is (the window evaluates its jobs while the user edits one).
SituacaoTrabalho AvaliarTrabalho(const store::Table &trabalhos, store::RowId linha,
                                 const std::map<int32_t, store::EstadoTrabalho> &estados, platform::TDateTime agora,
                                 std::optional<double> limiteHoras, const ConferenciaDisco *disco = nullptr);

// Every job of the job table, in the table's order, without moving its current row.
std::vector<SituacaoTrabalho> AvaliarTrabalhos(const store::Table &trabalhos,
                                               const std::map<int32_t, store::EstadoTrabalho> &estados,
                                               platform::TDateTime agora, std::optional<double> limiteHoras,
                                               const ConferenciaDisco *disco = nullptr);

// "ok", "falhou", "sem backup recente", "data no futuro", "estado desconhecido", "arquivo ausente", "arquivo
// alterado", "arquivo danificado".
const char *TextoSituacao(Situacao situacao);
// The situation's text and its reason for a person: "data no futuro – o último backup bom está datado de ...";
// the text alone when there is no reason ("sem backup recente").
std::string TextoSituacaoComMotivo(const SituacaoTrabalho &s);

} // namespace tarvo::run
