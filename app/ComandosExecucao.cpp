#include "app/ComandosExecucao.h"

namespace tarvo::app {

ComandosExecucao::ComandosExecucao(QMainWindow &janela, session::Sessao &sessao, VisaoExecucaoJanela &visao)
    : QObject(&janela) {
    iniciar_ = new QAction(QStringLiteral("Iniciar"), this);
    iniciar_->setObjectName(QStringLiteral("btnIniciar"));
    barra_ = new QToolBar(QStringLiteral("Executar backup"), &janela);
    barra_->setObjectName(QStringLiteral("ExecutarBackup"));
    barra_->setAccessibleName(QStringLiteral("Executar backup"));
    barra_->addAction(iniciar_);
    barra_->addAction(&visao.CancelarPrincipal());
    janela.addToolBar(barra_);
    // The quick-access toggle has no place of its own: its tool bar is hidden.

    connect(iniciar_, &QAction::triggered, this, [&sessao] { sessao.IniciarTrabalhoAtual(); });
    connect(&visao.CancelarPrincipal(), &QAction::triggered, this, [&sessao] { sessao.CancelarPrincipal(); });
    connect(&visao.CancelarRapido(), &QAction::triggered, this, [&sessao] { sessao.CancelarRapido(); });
}

} // namespace tarvo::app
