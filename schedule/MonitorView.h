#pragma once
// What the schedule monitor needs from the window: the monitoring indicator (fourth panel of the status
// bar), the tray balloon and the status-bar clock. The main window implements it with its widgets; the
// headless command line gives the monitor none. All calls come from the main thread.
#include <string>

namespace tarvo::schedule {

class MonitorView {
public:
    virtual ~MonitorView() = default;

    // The indicator's check mark (on = schedules are being watched) and its hint.
    virtual void MarcarIndicadorMonitoramento(bool marcado) = 0;
    virtual void DefinirDicaIndicador(const std::string &dica) = 0;
    // Whether the indicator is enabled; the run disables it while it runs (RunView::HabilitarIndicadorMonitoramento).
    virtual bool IndicadorMonitoramentoHabilitado() const = 0;

    // A tray balloon: information icon, 10 seconds; line breaks in texto are single "\r".
    virtual void MostrarBalao(const std::string &titulo, const std::string &texto) = 0;

    // The status-bar clock: the date as "dd-mm-yy" and the time in the long time format.
    virtual void AtualizarRelogio(const std::string &data, const std::string &hora) = 0;
};

} // namespace tarvo::schedule
