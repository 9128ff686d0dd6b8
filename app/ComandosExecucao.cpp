/*
 * Creates four actions owned by this object, itself a child of the main window. It connects each
 * of them, and the run view's two cancel actions, to a session call. The lambdas hold the session
 * by reference, so the session must outlive these actions and the run view's.
 */
#include "app/ComandosExecucao.h"

namespace tarvo::app {

ComandosExecucao::ComandosExecucao(QMainWindow &janela, session::Sessao &sessao, RunViewWidget &visao)
    : QObject(&janela) {
    iniciar_ = new QAction(QStringLiteral("Iniciar"), this);
    iniciar_->setObjectName(QStringLiteral("btnIniciar"));

    testarAntes_ = new QAction(QStringLiteral("Testar"), this);
    testarAntes_->setObjectName(QStringLiteral("btn1"));
    testarDepois_ = new QAction(QStringLiteral("Testar"), this);
    testarDepois_->setObjectName(QStringLiteral("btn6"));
    testarEnvio_ = new QAction(QStringLiteral("Testar envio"), this);
    testarEnvio_->setObjectName(QStringLiteral("btnTestarEnvio"));
    // The before and after tests differ only in the event name passed to the session.
    connect(testarAntes_, &QAction::triggered, this, [&sessao] { sessao.TestarEvento("Before"); });
    connect(testarDepois_, &QAction::triggered, this, [&sessao] { sessao.TestarEvento("After"); });
    connect(testarEnvio_, &QAction::triggered, this, [&sessao] { sessao.EnviarRelatorioAgora(); });

    connect(iniciar_, &QAction::triggered, this, [&sessao] { sessao.IniciarTrabalhoAtual(); });
    connect(&visao.CancelarPrincipal(), &QAction::triggered, this, [&sessao] { sessao.CancelarPrincipal(); });
    connect(&visao.CancelarRapido(), &QAction::triggered, this, [&sessao] { sessao.CancelarRapido(); });
}

} // namespace tarvo::app
