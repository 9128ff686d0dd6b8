#include "run/SituacaoTrabalhos.h"

#include "schedule/SomarPeriodo.h"

#include <algorithm>

namespace tarvo::run {
namespace {

constexpr double kHorasPorDia = 24.0;

// One period of the row's frequency in days; 0 when the frequency cannot advance a date.
double IntervaloDias(const store::Table &t, store::RowId linha, platform::TDateTime agora) {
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
    return std::max(kHorasPorDia, 3 * IntervaloDias(trabalhos, linha, agora) * kHorasPorDia);
}

SituacaoTrabalho AvaliarTrabalho(const store::Table &trabalhos, store::RowId linha,
                                 const std::map<int32_t, store::EstadoTrabalho> &estados, platform::TDateTime agora,
                                 std::optional<double> limiteHoras) {
    SituacaoTrabalho s;
    s.idTrabalho = trabalhos.AsIntegerAt(linha, "IDTrabalho");
    s.descricao = trabalhos.AsStringAt(linha, "Descricao");
    s.limiteHoras = limiteHoras ? *limiteHoras : LimitePadraoHoras(trabalhos, linha, agora);
    if (auto it = estados.find(s.idTrabalho); it != estados.end())
        s.estado = it->second;
    if (s.estado && s.estado->ultimoBackupBom)
        s.idadeHoras = std::max(0.0, (agora - *s.estado->ultimoBackupBom) * kHorasPorDia);

    if (s.estado && s.estado->desfecho == store::DesfechoExecucao::Falhou) {
        s.situacao = Situacao::UltimaFalhou;
    } else if (s.idadeHoras) {
        if (*s.idadeHoras >= s.limiteHoras)
            s.situacao = Situacao::SemBackupRecente;
    } else if (s.estado) {
        s.situacao = Situacao::SemBackupRecente; // it ran, and never made a good backup
    } else if (!trabalhos.IsNullAt(linha, "DataProxBak")) {
        const double desdeVencimento = (agora - trabalhos.AsDateTimeAt(linha, "DataProxBak")) * kHorasPorDia;
        if (desdeVencimento >= s.limiteHoras)
            s.situacao = Situacao::SemBackupRecente;
    }
    return s;
}

std::vector<SituacaoTrabalho> AvaliarTrabalhos(const store::Table &trabalhos,
                                               const std::map<int32_t, store::EstadoTrabalho> &estados,
                                               platform::TDateTime agora, std::optional<double> limiteHoras) {
    std::vector<SituacaoTrabalho> lista;
    if (!trabalhos.Active())
        return lista;
    for (int i = 0; i < trabalhos.RecordCount(); ++i)
        if (const store::RowId linha = trabalhos.RowAt(i); linha != store::kNoRow)
            lista.push_back(AvaliarTrabalho(trabalhos, linha, estados, agora, limiteHoras));
    return lista;
}

const char *TextoSituacao(Situacao situacao) {
    switch (situacao) {
    case Situacao::Ok:
        return "ok";
    case Situacao::UltimaFalhou:
        return "falhou";
    case Situacao::SemBackupRecente:
        break;
    }
    return "sem backup recente";
}

} // namespace tarvo::run
