/*
 * Creates the status bar widgets once, in the constructor, and then serves the run, run status and
 * monitor view interfaces as thin calls on them or on the tray icon. The overall bar and the two
 * clocks share one permanent panel, and MostrarProgressoGeral swaps which of them is visible.
 * textoProgresso_ is created hidden and put in no layout here; TextoProgresso() hands it out. The
 * two Cancel actions are checkable, and their state is set with signals blocked.
 */
#include "app/RunViewWidget.h"

#include "app/RotuloAbreviado.h"
#include "app/TextosAplicativo.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tarvo::app {

namespace {

QLCDNumber *NovoRelogio(int digitos, const QString &nome, QWidget *pai) {
    auto *lcd = new QLCDNumber(digitos, pai);
    lcd->setSegmentStyle(QLCDNumber::Flat);
    lcd->setFrameShape(QFrame::NoFrame);
    lcd->setAccessibleName(nome);
    // The width is 11 pixels per digit, so an 8-digit clock is at least 88 pixels wide.
    lcd->setMinimumWidth(digitos * 11);
    return lcd;
}

QAction *NovoCancelar(const QString &nome, QObject *pai) {
    auto *acao = new QAction(QStringLiteral("Cancelar"), pai);
    // Checkable, so the action can show the run's pending cancel request as a pressed state.
    acao->setCheckable(true);
    acao->setObjectName(nome);
    return acao;
}

} // namespace

RunViewWidget::RunViewWidget(QWidget &janela, QStatusBar &barra, QLabel &painelStatus, IconeBandeja &bandeja)
    : QObject(&janela), janela_(janela), painelStatus_(painelStatus), bandeja_(bandeja) {
    progressoItem_ = new QProgressBar(&barra);
    progressoItem_->setAccessibleName(QStringLiteral("Progresso do arquivo"));
    progressoItem_->setRange(0, 100);
    progressoItem_->setValue(0);
    progressoItem_->setMaximumWidth(120);
    barra.addWidget(progressoItem_);

    faixaEspera_ = new QProgressBar(&barra);
    faixaEspera_->setAccessibleName(QStringLiteral("Aguardando o comando"));
    // Range 0 to 0 makes Qt draw a busy bar with no value.
    faixaEspera_->setRange(0, 0); // a strip that moves while it waits
    faixaEspera_->setMaximumWidth(120);
    faixaEspera_->hide();
    barra.addWidget(faixaEspera_);

    indicador_ = new QCheckBox(&barra); // the check mark alone: its panel is 30 pixels wide
    indicador_->setAccessibleName(QStringLiteral("Monitoramento"));
    // Mouse clicks pass through the check box, so only MarcarIndicadorMonitoramento changes its
    // mark.
    indicador_->setAttribute(Qt::WA_TransparentForMouseEvents); // shows, the user cannot change it
    indicador_->setFocusPolicy(Qt::NoFocus);
    barra.addPermanentWidget(indicador_);

    // The overall progress bar lies over the date and time displays while it is shown.
    auto *painelRelogio = new QWidget(&barra);
    auto *pilha = new QVBoxLayout(painelRelogio);
    pilha->setContentsMargins(0, 0, 0, 0);
    auto *linha = new QHBoxLayout();
    relogioData_ = NovoRelogio(8, QStringLiteral("Data"), painelRelogio);
    relogioHora_ = NovoRelogio(8, QStringLiteral("Hora"), painelRelogio);
    linha->addWidget(relogioData_);
    linha->addWidget(relogioHora_);
    pilha->addLayout(linha);
    progressoGeral_ = new QProgressBar(painelRelogio);
    progressoGeral_->setAccessibleName(QStringLiteral("Progresso geral"));
    progressoGeral_->setRange(0, 100);
    progressoGeral_->hide();
    pilha->addWidget(progressoGeral_);
    barra.addPermanentWidget(painelRelogio);

    textoProgresso_ = new RotuloAbreviado(&barra);
    textoProgresso_->setAccessibleName(QStringLiteral("Progresso"));
    // The ignored horizontal policy lets the label's width follow the space it is given, not its
    // text.
    textoProgresso_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    textoProgresso_->hide();

    cancelarPrincipal_ = NovoCancelar(QStringLiteral("CancelarPrincipal"), this);
    cancelarRapido_ = NovoCancelar(QStringLiteral("CancelarRapido"), this);
}

void RunViewWidget::ProcessarEventosPendentes() {
    // Handles every queued event, user input included, while the caller is still inside its own
    // work.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RunViewWidget::MostrarProgressoGeral(bool visivel) {
    progressoGeral_->setVisible(visivel);
    textoProgresso_->setVisible(visivel);
    if (!visivel)
        textoProgresso_->clear();
    relogioData_->setVisible(!visivel);
    relogioHora_->setVisible(!visivel);
}

void RunViewWidget::DefinirProgressoGeral(int percentual) {
    progressoGeral_->setValue(percentual);
}

// The words go to their own label in the message panel, beside the log's last line, and to the bar itself, for
// the mouse and for a screen reader.
void RunViewWidget::DefinirTextoProgresso(const std::string &texto) {
    const QString t = QString::fromStdString(texto);
    progressoGeral_->setToolTip(t);
    progressoGeral_->setAccessibleDescription(t);
    textoProgresso_->setText(t);
}

void RunViewWidget::DefinirProgressoItem(int percentual) {
    progressoItem_->setValue(percentual);
}

void RunViewWidget::HabilitarIndicadorMonitoramento(bool habilitado) {
    // The flag is kept apart from the widget because isEnabled() is also false whenever the window
    // itself is disabled.
    indicadorHabilitado_ = habilitado;
    indicador_->setEnabled(habilitado);
}

void RunViewWidget::AnimarIconeBandeja(bool animar) {
    bandeja_.DefinirAnimacao(animar);
}

void RunViewWidget::MostrarBalao(const std::string &titulo, const std::string &texto) {
    bandeja_.MostrarBalao(titulo, texto);
}

void RunViewWidget::DefinirTextoStatus(const std::string &texto) {
    painelStatus_.setText(QString::fromStdString(texto));
    // Repaints at once instead of waiting for the event loop, so the text appears even while the
    // run keeps the thread busy.
    painelStatus_.repaint();
}

void RunViewWidget::MostrarFaixaEspera(bool visivel) {
    faixaEspera_->setVisible(visivel);
}

void RunViewWidget::MostrarMensagem(const std::string &texto) {
    // When a replacement is set it takes the text, and no message box is opened.
    if (aoMostrarMensagem) {
        aoMostrarMensagem(texto);
        return;
    }
    QMessageBox::warning(&janela_, QString::fromUtf8(kTituloAplicativo), QString::fromStdString(texto));
}

void RunViewWidget::MostrarCancelarPrincipal(bool pressionado) {
    // With signals blocked, showing the state does not emit toggled or triggered again and feed
    // back into the run.
    const QSignalBlocker bloqueio(cancelarPrincipal_);
    cancelarPrincipal_->setChecked(pressionado);
}

void RunViewWidget::MostrarCancelarRapido(bool pressionado) {
    const QSignalBlocker bloqueio(cancelarRapido_);
    cancelarRapido_->setChecked(pressionado);
}

void RunViewWidget::HabilitarJanelaPrincipal() {
    janela_.setEnabled(true);
}

void RunViewWidget::MarcarIndicadorMonitoramento(bool marcado) {
    indicador_->setChecked(marcado);
}

void RunViewWidget::DefinirDicaIndicador(const std::string &dica) {
    indicador_->setToolTip(QString::fromStdString(dica));
}

bool RunViewWidget::IndicadorMonitoramentoHabilitado() const {
    return indicadorHabilitado_;
}

void RunViewWidget::AtualizarRelogio(const std::string &data, const std::string &hora) {
    relogioData_->display(QString::fromStdString(data));
    relogioHora_->display(QString::fromStdString(hora));
}

} // namespace tarvo::app
