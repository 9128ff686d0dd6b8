#pragma once
// The run's view in the tests: records what a run shows (messages, balloons, bars, indicators, the Cancel toggles,
// the waiting strip) and runs the test's hooks when the run lets pending events through or moves an item's bar
// (to press Cancel at a chosen point).
#include "run/RunStatusView.h"
#include "run/RunView.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvo::testing {

class FakeRunView : public run::RunView, public run::RunStatusView {
public:
    // RunView
    void ProcessarEventosPendentes() override {
        ++eventosProcessados;
        if (aoProcessarEventos)
            aoProcessarEventos();
    }
    void MostrarMensagem(const std::string &texto) override { mensagens.push_back(texto); }

    // RunStatusView
    void MostrarProgressoGeral(bool v) override {
        progressoGeralVisivel = v;
        visibilidadesProgresso.push_back(v);
    }
    void DefinirProgressoGeral(int p) override { progressosGerais.push_back(p); }
    void DefinirTextoProgresso(const std::string &t) override { textosProgresso.push_back(t); }
    void DefinirProgressoItem(int) override {
        if (aoProgressoItem)
            aoProgressoItem();
    }
    void HabilitarIndicadorMonitoramento(bool h) override { indicadorHabilitado = h; }
    void AnimarIconeBandeja(bool a) override { animando = a; }
    void MostrarBalao(const std::string &titulo, const std::string &texto) override {
        baloes.push_back(titulo + "|" + texto);
    }
    void DefinirTextoStatus(const std::string &) override {}
    void MostrarFaixaEspera(bool v) override { faixaEspera = v; }
    void MostrarCancelarPrincipal(bool p) override { cancelarPrincipal = p; }
    void MostrarCancelarRapido(bool p) override { cancelarRapido = p; }
    void HabilitarJanelaPrincipal() override {}

    bool cancelarPrincipal = false, cancelarRapido = false;
    bool progressoGeralVisivel = false, animando = false, indicadorHabilitado = true, faixaEspera = false;
    std::vector<std::string> mensagens, baloes, textosProgresso;
    std::vector<int> progressosGerais;
    std::vector<bool> visibilidadesProgresso;
    std::function<void()> aoProcessarEventos, aoProgressoItem;
    int eventosProcessados = 0;
};

} // namespace tarvo::testing
