#pragma once
// The schedule monitor's view in the tests: records the indicator's mark and hint, the balloons and the clock;
// `habilitado` is the indicator's enabled state the test sets (a run disables it).
#include "schedule/MonitorView.h"

#include <string>
#include <utility>
#include <vector>

namespace tarvo::testing {

class FakeMonitorView : public schedule::MonitorView {
public:
    void MarcarIndicadorMonitoramento(bool m) override { marcado = m; }
    void DefinirDicaIndicador(const std::string &d) override { dica = d; }
    bool IndicadorMonitoramentoHabilitado() const override { return habilitado; }
    void MostrarBalao(const std::string &titulo, const std::string &texto) override {
        baloes.emplace_back(titulo, texto);
    }
    void AtualizarRelogio(const std::string &d, const std::string &h) override {
        data = d;
        hora = h;
        ++relogios;
    }

    bool marcado = false;
    bool habilitado = true;
    std::string dica, data, hora;
    int relogios = 0;
    std::vector<std::pair<std::string, std::string>> baloes;
};

} // namespace tarvo::testing
