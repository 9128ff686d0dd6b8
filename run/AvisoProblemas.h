#pragma once
// When and how the user is warned of jobs in trouble (the window's tray, not the terminal). A look at the jobs
// is due at the start, whenever the jobs' state file was rewritten (the window's own runs and a scheduled
// --executar alike) and once a minute (a backup grows old by itself). Each look judges every job; the tray
// takes its warning while a job is in trouble, and a balloon names the jobs in trouble at the first look that
// finds one, then at most once a day, and only while the icon is in the tray to show it.
#include "platform/DateTime.h"
#include "run/SituacaoTrabalhos.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::run {

// What one look at the jobs found.
struct QuadroProblemas {
    std::vector<SituacaoTrabalho> situacoes; // every job, in the table's order
    int problemas = 0;
    // The tray's warning: "Atenção: 1 trabalho com problema." / "Atenção: N trabalhos com problema."; empty
    // when no job is in trouble.
    std::string alerta;
    // The newest run of any job: "Último backup: <job> – <outcome> (<end>)"; empty before any job has run.
    std::string ultimoResumo;
    // "Backup com problema:" and a line for each job in trouble, when a balloon is due now.
    std::optional<std::string> balao;
};

class AvisoProblemas {
public:
    // The one-second tick, with the state file's last write (none when it cannot be read): true when a look is
    // due because the file changed or a minute went by.
    bool Tique(std::optional<std::filesystem::file_time_type> escritaDoEstado);

    // A look at the jobs now. `balaoPossivel`: the icon is in the tray; otherwise a due balloon waits for a
    // later look. `escritaDoEstado` is the state file's write that `estados` were read from.
    QuadroProblemas Avaliar(const store::Table &trabalhos, const std::map<int32_t, store::EstadoTrabalho> &estados,
                            platform::TDateTime agora, bool balaoPossivel,
                            std::optional<std::filesystem::file_time_type> escritaDoEstado);

private:
    std::optional<std::filesystem::file_time_type> escritaVista_;
    int tiques_ = 0;
    std::optional<platform::TDateTime> ultimoBalao_;
};

// The job's last outcome in words with its reason, as the job list's column "Situação" shows it: "ok", "ok, mas
// sem backup recente", "ok, com arquivos ignorados", "cancelado", "falhou: …" or a missing source naming
// itself ("pasta não encontrada: …"); empty for a job that never ran.
std::string TextoUltimoDesfecho(const SituacaoTrabalho &s);

} // namespace tarvo::run
