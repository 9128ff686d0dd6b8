#include "app/AvisoSituacao.h"

#include "app/TextosAplicativo.h"

#include <map>

namespace tarvo::app {
AvisoSituacao::AvisoSituacao(session::Sessao &sessao, IconeBandeja &bandeja, ModeloTrabalhos &modelo)
    : sessao_(sessao), bandeja_(bandeja), modelo_(modelo) {}

std::optional<std::filesystem::file_time_type> AvisoSituacao::EscritaDoEstado() const {
    std::error_code erro;
    const auto quando = std::filesystem::last_write_time(sessao_.Estados().Arquivo(), erro);
    return erro ? std::nullopt : std::optional(quando);
}

void AvisoSituacao::Tique() {
    if (aviso_.Tique(EscritaDoEstado()))
        Verificar();
}

void AvisoSituacao::Verificar() {
    const auto escrita = EscritaDoEstado();
    std::map<int32_t, store::EstadoTrabalho> estados;
    try {
        estados = sessao_.Estados().Ler();
        ultimoErroLeitura_.clear();
    } catch (const std::exception &e) {
        // Said once, not at every check; the jobs are still judged by their schedule.
        if (ultimoErroLeitura_ != e.what())
            sessao_.Log().AdicionarLog(e.what(), 0);
        ultimoErroLeitura_ = e.what();
    }
    // A balloon needs the icon in the tray: while the window hides it, the balloon waits for a later check.
    run::QuadroProblemas quadro =
        aviso_.Avaliar(sessao_.Dados().Trabalhos(), estados, sessao_.Relogio().Now(), bandeja_.Visivel(), escrita);
    ultimo_ = std::move(quadro.ultimoResumo);
    std::map<int32_t, run::SituacaoTrabalho> porTrabalho;
    for (run::SituacaoTrabalho &s : quadro.situacoes)
        porTrabalho.emplace(s.idTrabalho, std::move(s));
    modelo_.DefinirSituacoes(std::move(porTrabalho));
    bandeja_.DefinirAlerta(quadro.alerta);
    if (quadro.balao)
        bandeja_.MostrarBalao(kTituloAplicativo, *quadro.balao);
}

} // namespace tarvo::app
