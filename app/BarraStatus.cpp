#include "app/BarraStatus.h"

#include <QHBoxLayout>
#include <QStackedLayout>

namespace tarvo::app {
namespace {

QWidget *Quadro(QWidget *pai, int largura, const QString &nome) {
    auto *w = new QWidget(pai);
    w->setFixedWidth(largura);
    w->setAccessibleName(nome);
    return w;
}

} // namespace

BarraStatus::BarraStatus(QWidget *parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    const char *nomes[NumeroPaineis] = {"", "Progresso do item", "Mensagens:", "Monitoramento", "Espera", "Data e hora",
                                        ""};
    for (int i = 0; i < NumeroPaineis; ++i) {
        paineis_[static_cast<size_t>(i)] = Quadro(this, kLarguras[static_cast<size_t>(i)], QString::fromUtf8(nomes[i]));
        // The message panel gives up width first when the window is narrow.
        if (i == Mensagens) {
            paineis_[static_cast<size_t>(i)]->setMinimumWidth(120);
            paineis_[static_cast<size_t>(i)]->setMaximumWidth(kLarguras[static_cast<size_t>(i)]);
            paineis_[static_cast<size_t>(i)]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        }
        addWidget(paineis_[static_cast<size_t>(i)], i == Mensagens ? 1 : 0);
    }

    barraItem_ = new QProgressBar(paineis_[ProgressoItem]);
    barraItem_->setAccessibleName(QStringLiteral("Progresso do item"));
    barraItem_->setVisible(false);
    (new QHBoxLayout(paineis_[ProgressoItem]))->addWidget(barraItem_);

    auto *linhaMensagem = new QHBoxLayout(paineis_[Mensagens]);
    linhaMensagem->setContentsMargins(2, 0, 2, 0);
    auto *rotulo = new QLabel(QStringLiteral("Mensagens:"), paineis_[Mensagens]);
    mensagem_ = new QLabel(paineis_[Mensagens]);
    mensagem_->setAccessibleName(QStringLiteral("Mensagens:"));
    mensagem_->setMinimumWidth(10);
    mensagem_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rotulo->setBuddy(mensagem_);
    linhaMensagem->addWidget(rotulo);
    linhaMensagem->addWidget(mensagem_, 1);

    indicador_ = new QLabel(paineis_[Monitoramento]);
    indicador_->setAccessibleName(QStringLiteral("Monitoramento"));
    (new QHBoxLayout(paineis_[Monitoramento]))->addWidget(indicador_);

    espera_ = new QLabel(paineis_[Espera]);
    espera_->setAccessibleName(QStringLiteral("Aguardando comando externo"));
    (new QHBoxLayout(paineis_[Espera]))->addWidget(espera_);

    auto *pilha = new QStackedLayout(paineis_[DataHora]);
    pilha->setStackingMode(QStackedLayout::StackAll);
    dataHora_ = new QLabel(paineis_[DataHora]);
    dataHora_->setAccessibleName(QStringLiteral("Data e hora"));
    dataHora_->setAlignment(Qt::AlignCenter);
    barraGeral_ = new QProgressBar(paineis_[DataHora]);
    barraGeral_->setAccessibleName(QStringLiteral("Progresso geral"));
    barraGeral_->setVisible(false);
    pilha->addWidget(dataHora_);
    pilha->addWidget(barraGeral_);
    for (QLayout *l : {paineis_[ProgressoItem]->layout(), paineis_[Monitoramento]->layout(), paineis_[Espera]->layout(),
                       static_cast<QLayout *>(pilha)})
        l->setContentsMargins(1, 1, 1, 1);
}

} // namespace tarvo::app
