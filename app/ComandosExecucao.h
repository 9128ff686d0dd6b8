#pragma once
// The commands that run things, wired to the session's intents: "Iniciar" (the manual run of the selected
// job) and the two "Cancelar" toggles, which the ribbon places; "Testar" of the before- and after-command and
// "Testar envio", for the events panel and the e-mail settings page to place. A click during a run reaches the
// session from inside the run (the window processes its events there): "Iniciar" is then refused by the run
// with its log line, "Cancelar" is seen at the run's next checkpoint.
#include "app/RunViewWidget.h"
#include "session/Sessao.h"

#include <QAction>
#include <QMainWindow>

namespace tarvo::app {

class ComandosExecucao final : public QObject {
    Q_OBJECT
public:
    ComandosExecucao(QMainWindow &janela, session::Sessao &sessao, RunViewWidget &visao);

    QAction &Iniciar() { return *iniciar_; }
    QAction &TestarAntes() { return *testarAntes_; }   // btn1Click
    QAction &TestarDepois() { return *testarDepois_; } // btn6Click
    QAction &TestarEnvio() { return *testarEnvio_; }

private:
    QAction *iniciar_ = nullptr;
    QAction *testarAntes_ = nullptr;
    QAction *testarDepois_ = nullptr;
    QAction *testarEnvio_ = nullptr;
};

} // namespace tarvo::app
