/*
 * Judges each job by checks tried in a fixed order, the first that applies deciding: an unfinished
 * run, a failed last run, a good backup dated after now, the newest archive on the disk (only when
 * a ConferenciaDisco is given), then the age of the last good backup, or the time since the due
 * date, against the job's limit in hours. IntervaloDias and LimitePadraoHoras make that limit from
 * the row's frequency, ConferirArquivo writes the reason for disk trouble, and TextoSituacao and
 * TextoSituacaoComMotivo put the result into words.
 */
#include "run/SituacaoTrabalhos.h"

#include "platform/PrintableText.h"
#include "run/VerificacaoArquivo.h"
#include "schedule/SomarPeriodo.h"

#include <algorithm>
#include <filesystem>

namespace tarvo::run {
namespace {

constexpr double kHorasPorDia = 24.0;

// One period of the row's frequency in days; 0 when the frequency cannot advance a date.
double IntervaloDias(const store::Table &t, store::RowId linha, platform::TDateTime agora) {
    // Type 0 is a fixed step stored as a date-time, a count of days not below 0; type 1 adds a
    // count of calendar units to now, so one month gives that month's length in days; any other
    // type gives 0.
    const int32_t tipo = t.AsIntegerAt(linha, "Freq_TypeIndex");
    if (tipo == 0)
        return t.IsNullAt(linha, "Freq_TimeStep") ? 0 : std::max(0.0, t.AsDateTimeAt(linha, "Freq_TimeStep"));
    if (tipo == 1) {
        const int32_t quantidade = t.AsIntegerAt(linha, "Freq_Count");
        const std::string unidade = t.AsStringAt(linha, "Freq_Unidade");
        if (quantidade <= 0 || !schedule::UnidadeConhecida(unidade))
            return 0;
        auto proximo = schedule::SomarPeriodoNoCalendario(quantidade, unidade, agora);
        return proximo ? *proximo - agora : 0;
    }
    return 0;
}

} // namespace

double LimitePadraoHoras(const store::Table &trabalhos, store::RowId linha, platform::TDateTime agora) {
    // Days times 3 times 24, at least 24: a 1-day step gives 72 hours, 14 days give 1008, and 0
    // gives 24.
    return std::max(kHorasPorDia, 3 * IntervaloDias(trabalhos, linha, agora) * kHorasPorDia);
}

namespace {

std::string DataHora(platform::TDateTime t) {
    return platform::FormatShortDate(t) + " " + platform::FormatLongTime(t);
}

// A run marked as started that no living run holds any more: it ended without recording how.
bool ExecucaoSemFim(const store::EstadoTrabalho &e) {
    return e.inicioPendente && !e.emAndamento;
}

// The newest recorded archive as it lies on the disk; Ok when it is the one recorded.
Situacao ConferirArquivo(const store::EstadoTrabalho &e, const ConferenciaDisco &disco, std::string &motivo) {
    const std::string nome = platform::PrintableText(e.arquivoMaisRecente);
    std::error_code ec;
    // What the run wrote is a regular file: a link left in its place is not it.
    const auto estado = std::filesystem::symlink_status(e.arquivoMaisRecente, ec);
    if (!std::filesystem::is_regular_file(estado)) {
        motivo = std::filesystem::exists(estado) ? "o arquivo " + nome + " não é um arquivo comum"
                                                 : "o arquivo " + nome + " não existe";
        return Situacao::ArquivoAusente;
    }
    // The size is compared only when one was recorded; a size that cannot be read counts as
    // altered, with "tamanho ilegível" in the reason.
    if (e.tamanhoArquivo) {
        const auto tamanho = std::filesystem::file_size(e.arquivoMaisRecente, ec);
        if (ec || tamanho != *e.tamanhoArquivo) {
            motivo = "o arquivo " + nome + " tem " + (ec ? std::string("tamanho ilegível") : std::to_string(tamanho)) +
                     " bytes; ao ser gravado tinha " + std::to_string(*e.tamanhoArquivo);
            return Situacao::ArquivoAlterado;
        }
    }
    // The full check runs only when a verifier is given, after the presence and size checks.
    if (disco.verificador) {
        const zip::ArchiveCheckResult resultado = disco.verificador->Verificar(e.arquivoMaisRecente);
        if (!resultado.Valid()) {
            motivo = platform::PrintableText(TextoVerificacao(resultado, e.arquivoMaisRecente));
            return Situacao::ArquivoDanificado;
        }
    }
    return Situacao::Ok;
}

} // namespace

SituacaoTrabalho AvaliarTrabalho(const store::Table &trabalhos, store::RowId linha,
                                 const std::map<int32_t, store::EstadoTrabalho> &estados, platform::TDateTime agora,
                                 std::optional<double> limiteHoras, const ConferenciaDisco *disco) {
    SituacaoTrabalho s;
    s.idTrabalho = trabalhos.AsIntegerAt(linha, "IDTrabalho");
    s.descricao = trabalhos.AsStringAt(linha, "Descricao");
    s.limiteHoras = limiteHoras ? *limiteHoras : LimitePadraoHoras(trabalhos, linha, agora);
    bool semFim = false;
    // An unfinished run is judged even when no run was registered; s.estado is filled only for a
    // registered run.
    if (auto it = estados.find(s.idTrabalho); it != estados.end()) {
        semFim = ExecucaoSemFim(it->second);
        if (semFim)
            s.motivo = "a execução iniciada em " + DataHora(*it->second.inicioPendente) + " não registrou seu fim";
        if (it->second.execucaoRegistrada)
            s.estado = it->second;
    }
    // A good backup dated after now gets no age, which would be negative.
    const bool dataNoFuturo = s.estado && s.estado->ultimoBackupBom && *s.estado->ultimoBackupBom > agora;
    if (s.estado && s.estado->ultimoBackupBom && !dataNoFuturo)
        s.idadeHoras = (agora - *s.estado->ultimoBackupBom) * kHorasPorDia;

    // The first branch that applies wins: an unfinished run outranks a failed one, which outranks
    // a future date, and so on down to the due date.
    if (semFim) {
        s.situacao = Situacao::EstadoDesconhecido;
    } else if (s.estado && s.estado->desfecho == store::DesfechoExecucao::Falhou) {
        s.situacao = Situacao::UltimaFalhou;
    } else if (dataNoFuturo) {
        s.situacao = Situacao::DataNoFuturo;
        s.motivo = "o último backup bom está datado de " + DataHora(*s.estado->ultimoBackupBom) +
                   ", depois de agora (" + DataHora(agora) + ")";
    } else if (const Situacao arquivo = disco && s.estado && !s.estado->arquivoMaisRecente.empty()
                                            ? ConferirArquivo(*s.estado, *disco, s.motivo)
                                            : Situacao::Ok;
               arquivo != Situacao::Ok) {
        // Reached only when the disk was looked at, the job recorded an archive and that archive
        // failed a check.
        s.situacao = arquivo;
    } else if (s.idadeHoras) {
        // A backup 80 hours old against a 72-hour limit is trouble; one 50 hours old stays Ok.
        if (*s.idadeHoras >= s.limiteHoras)
            s.situacao = Situacao::SemBackupRecente;
    } else if (s.estado) {
        s.situacao = Situacao::SemBackupRecente; // it ran, and never made a good backup
    } else if (!trabalhos.IsNullAt(linha, "DataProxBak")) {
        // A job that never ran: due 30 hours ago with a 24-hour limit gives 30 ≥ 24, trouble; a
        // due date still ahead gives a negative value and stays Ok, as does a job without a due
        // date.
        const double desdeVencimento = (agora - trabalhos.AsDateTimeAt(linha, "DataProxBak")) * kHorasPorDia;
        if (desdeVencimento >= s.limiteHoras)
            s.situacao = Situacao::SemBackupRecente;
    }
    return s;
}

std::vector<SituacaoTrabalho> AvaliarTrabalhos(const store::Table &trabalhos,
                                               const std::map<int32_t, store::EstadoTrabalho> &estados,
                                               platform::TDateTime agora, std::optional<double> limiteHoras,
                                               const ConferenciaDisco *disco) {
    std::vector<SituacaoTrabalho> lista;
    // An inactive table gives an empty list; rows RowAt cannot identify are skipped.
    if (!trabalhos.Active())
        return lista;
    for (int i = 0; i < trabalhos.RecordCount(); ++i)
        if (const store::RowId linha = trabalhos.RowAt(i); linha != store::kNoRow)
            lista.push_back(AvaliarTrabalho(trabalhos, linha, estados, agora, limiteHoras, disco));
    return lista;
}

const char *TextoSituacao(Situacao situacao) {
    switch (situacao) {
    case Situacao::Ok:
        return "ok";
    case Situacao::UltimaFalhou:
        return "falhou";
    case Situacao::DataNoFuturo:
        return "data no futuro";
    case Situacao::EstadoDesconhecido:
        return "estado desconhecido";
    case Situacao::ArquivoAusente:
        return "arquivo ausente";
    case Situacao::ArquivoAlterado:
        return "arquivo alterado";
    case Situacao::ArquivoDanificado:
        return "arquivo danificado";
    case Situacao::SemBackupRecente:
        // SemBackupRecente falls through to the return below, which also serves any value not
        // named in the switch.
        break;
    }
    return "sem backup recente";
}

std::string TextoSituacaoComMotivo(const SituacaoTrabalho &s) {
    std::string texto = TextoSituacao(s.situacao);
    if (!s.motivo.empty())
        texto += " – " + s.motivo;
    return texto;
}

} // namespace tarvo::run
