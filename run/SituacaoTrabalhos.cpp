#include "run/SituacaoTrabalhos.h"

#include "schedule/SomarPeriodo.h"

#include <algorithm>

namespace tarvo::run {
namespace {

constexpr double kHorasPorDia = 24.0;

// One period of the job's frequency in days; 0 when the frequency cannot advance a date.
double IntervaloDias(const store::Table &t, platform::TDateTime agora) {
    const int32_t tipo = t.AsInteger("Freq_TypeIndex");
    if (tipo == 0)
        return t.IsNull("Freq_TimeStep") ? 0 : std::max(0.0, t.AsDateTime("Freq_TimeStep"));
    if (tipo == 1) {
        const int32_t quantidade = t.AsInteger("Freq_Count");
        const std::string unidade = t.AsString("Freq_Unidade");
        if (quantidade <= 0 || !schedule::UnidadeConhecida(unidade))
            return 0;
        auto proximo = schedule::SomarPeriodoNoCalendario(quantidade, unidade, agora);
        return proximo ? *proximo - agora : 0;
    }
    return 0;
}

} // namespace

double LimitePadraoHoras(const store::Table &trabalhos, platform::TDateTime agora) {
    return std::max(kHorasPorDia, 3 * IntervaloDias(trabalhos, agora) * kHorasPorDia);
}

std::vector<SituacaoTrabalho> AvaliarTrabalhos(store::Table &trabalhos,
                                               const std::map<int32_t, store::EstadoTrabalho> &estados,
                                               platform::TDateTime agora, std::optional<double> limiteHoras) {
    std::vector<SituacaoTrabalho> lista;
    if (!trabalhos.Active())
        return lista;
    for (trabalhos.First(); !trabalhos.Eof(); trabalhos.Next()) {
        SituacaoTrabalho s;
        s.idTrabalho = trabalhos.AsInteger("IDTrabalho");
        s.descricao = trabalhos.AsString("Descricao");
        s.limiteHoras = limiteHoras ? *limiteHoras : LimitePadraoHoras(trabalhos, agora);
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
        } else if (!trabalhos.IsNull("DataProxBak")) {
            const double desdeVencimento = (agora - trabalhos.AsDateTime("DataProxBak")) * kHorasPorDia;
            if (desdeVencimento >= s.limiteHoras)
                s.situacao = Situacao::SemBackupRecente;
        }
        lista.push_back(std::move(s));
    }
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
