#pragma once
// What the run and the schedule monitor show in the main window: the overall progress bar (over the date and
// time displays) and the item progress bar of the status bar, the monitoring indicator, the date and time
// displays, the waiting strip, the two Cancel toggles (showing the run's cancel request), the tray's
// animation and balloons, the run's message boxes, and "let the window process its pending events".
//
// The widgets live in the status bar handed in; the Cancel toggles are checkable actions that the ribbon
// places. Clicking a toggle only asks: the run flips its own cancel request and this view shows it back.
#include "app/IconeBandeja.h"
#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "schedule/MonitorView.h"

#include <QAction>
#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QStatusBar>
#include <functional>
#include <string>

namespace tarvo::app {

class RunViewWidget final : public QObject,
                            public run::RunView,
                            public run::RunStatusView,
                            public schedule::MonitorView {
    Q_OBJECT
public:
    // `janela` is the main window (message boxes, re-enabling); `painelStatus` the status bar's text panel.
    RunViewWidget(QWidget &janela, QStatusBar &barra, QLabel &painelStatus, IconeBandeja &bandeja);

    // The message box of the run ("_err!!!" and the errors that end a run). By default a modal box over the
    // window; where nobody can answer one (offscreen, tests) the caller replaces it.
    std::function<void(const std::string &texto)> aoMostrarMensagem;

    // RunView
    void ProcessarEventosPendentes() override;
    void MostrarMensagem(const std::string &texto) override;
    // RunStatusView
    void MostrarProgressoGeral(bool visivel) override;
    void DefinirProgressoGeral(int percentual) override;
    void DefinirProgressoItem(int percentual) override;
    void DefinirTextoProgresso(const std::string &texto) override;
    void HabilitarIndicadorMonitoramento(bool habilitado) override;
    void AnimarIconeBandeja(bool animar) override;
    void MostrarBalao(const std::string &titulo, const std::string &texto) override;
    void DefinirTextoStatus(const std::string &texto) override;
    void MostrarFaixaEspera(bool visivel) override;
    void MostrarCancelarPrincipal(bool pressionado) override;
    void MostrarCancelarRapido(bool pressionado) override;
    void HabilitarJanelaPrincipal() override;

    // MonitorView
    void MarcarIndicadorMonitoramento(bool marcado) override;
    void DefinirDicaIndicador(const std::string &dica) override;
    bool IndicadorMonitoramentoHabilitado() const override;
    void AtualizarRelogio(const std::string &data, const std::string &hora) override;

    QProgressBar &ProgressoGeral() { return *progressoGeral_; }
    // The overall bar's words, beside the last log message in the message panel while the bar is shown: a log
    // line never hides them.
    QLabel &TextoProgresso() { return *textoProgresso_; }
    QProgressBar &ProgressoItem() { return *progressoItem_; }
    QProgressBar &FaixaEspera() { return *faixaEspera_; }
    QCheckBox &IndicadorMonitoramento() { return *indicador_; }
    QLCDNumber &RelogioData() { return *relogioData_; }
    QAction &CancelarPrincipal() { return *cancelarPrincipal_; }
    QAction &CancelarRapido() { return *cancelarRapido_; }

private:
    QWidget &janela_;
    QLabel &painelStatus_;
    IconeBandeja &bandeja_;
    QProgressBar *progressoGeral_ = nullptr;
    QLabel *textoProgresso_ = nullptr;
    QProgressBar *progressoItem_ = nullptr;
    QProgressBar *faixaEspera_ = nullptr;
    QCheckBox *indicador_ = nullptr;
    QLCDNumber *relogioData_ = nullptr;
    QLCDNumber *relogioHora_ = nullptr;
    QAction *cancelarPrincipal_ = nullptr;
    QAction *cancelarRapido_ = nullptr;
    bool indicadorHabilitado_ = true; // the indicator's own state, whatever the window's
};

} // namespace tarvo::app
