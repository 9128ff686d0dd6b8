/*
 * Builds seven container widgets in the status bar, each with its own horizontal layout. The
 * message panel gets a caption and a shortening label; other widgets are moved into panels later
 * with Colocar. resizeEvent hides the two empty panels one after the other as the bar narrows.
 */
#include "app/BarraStatus.h"

#include "app/RotuloAbreviado.h"

#include <QHBoxLayout>
#include <QResizeEvent>

namespace tarvo::app {

BarraStatus::BarraStatus(QWidget *parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    // Indexed by the Painel enum; the two empty panels get empty accessible names.
    const char *nomes[NumeroPaineis] = {
        "", "Progresso do arquivo", "Mensagens:", "Monitoramento", "Aguardando o comando", "Data e hora", ""};
    for (size_t i = 0; i < paineis_.size(); ++i) {
        auto *painel = new QWidget(this);
        painel->setAccessibleName(QString::fromUtf8(nomes[i]));
        auto *linha = new QHBoxLayout(painel);
        linha->setContentsMargins(1, 1, 1, 1);
        linha->setSpacing(2);
        if (i == Mensagens) {
            // The message panel shrinks only once the empty panels have given way (resizeEvent).
            painel->setMinimumWidth(120);
            painel->setMaximumWidth(kLarguras[i]);
        } else {
            painel->setFixedWidth(kLarguras[i]);
        }
        paineis_[i] = painel;
        // Only the message panel has stretch 1, so it takes the spare width up to its 400-pixel
        // maximum.
        addWidget(painel, i == Mensagens ? 1 : 0);
    }
    auto *rotulo = new QLabel(QStringLiteral("Mensagens:"), paineis_[Mensagens]);
    mensagem_ = new RotuloAbreviado(paineis_[Mensagens]);
    mensagem_->setAccessibleName(QStringLiteral("Mensagens:"));
    // Ignored horizontal policy lets the label get narrower than its text, so a long message
    // cannot widen the bar.
    mensagem_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rotulo->setBuddy(mensagem_);
    paineis_[Mensagens]->layout()->addWidget(rotulo);
    paineis_[Mensagens]->layout()->addWidget(mensagem_);
}

void BarraStatus::resizeEvent(QResizeEvent *evento) {
    // The empty panels give way before the message panel does: each is hidden while the message panel would
    // otherwise get less than its width.
    int fixos = 0;
    // With the widths given, fixos = 20+100+30+100+173+30 = 453.
    for (size_t i = 0; i < paineis_.size(); ++i)
        if (i != Mensagens)
            fixos += kLarguras[i];
    const int largura = evento->size().width();
    // VazioFinal shows from 853 pixels (453+400) and Vazio from 823 (453-30+400). Between 823 and
    // 852 only VazioFinal is hidden; below 823 both are.
    paineis_[VazioFinal]->setVisible(largura >= fixos + kLarguras[Mensagens]);
    paineis_[Vazio]->setVisible(largura >= fixos - kLarguras[VazioFinal] + kLarguras[Mensagens]);
    QStatusBar::resizeEvent(evento);
}

void BarraStatus::Colocar(int painel, QWidget *widget, bool visivel) {
    // The widget is taken out of the status bar's own management before it is reparented into the
    // panel's layout.
    removeWidget(widget);
    QWidget *destino = paineis_.at(static_cast<size_t>(painel));
    widget->setParent(destino);
    // Earlier size limits are cleared so the panel's fixed width governs.
    widget->setMinimumWidth(0);
    widget->setMaximumWidth(QWIDGETSIZE_MAX);
    destino->layout()->addWidget(widget);
    widget->setVisible(visivel);
}

} // namespace tarvo::app
