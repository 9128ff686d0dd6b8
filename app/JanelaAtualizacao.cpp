/*
 * Builds a frameless, always-on-top tool window with the update notice text above a progress bar
 * that shows no text. The window is placed in the primary screen's work-area corner.
 * DefinirProgresso scales 64-bit byte counts into the bar's int range.
 */
#include "app/JanelaAtualizacao.h"

#include "update/AtualizacaoPartida.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

#include <limits>

namespace tarvo::app {

TfrmUpdateMsg::TfrmUpdateMsg(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
    const QString texto = QString::fromUtf8(update::kTextoAvisoAtualizacao);
    setAccessibleName(texto);
    setFixedSize(kLargura, kAltura);
    // kOpacidade is on a 0–255 scale, so 177 / 255.0 gives about 0.69 opacity.
    setWindowOpacity(kOpacidade / 255.0);
    QPalette paleta = palette();
    paleta.setColor(QPalette::Window, QColor(236, 249, 255));
    setPalette(paleta);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    texto_ = new QLabel(texto, this);
    texto_->setWordWrap(true);
    texto_->setAccessibleName(texto);
    barra_ = new QProgressBar(this);
    barra_->setTextVisible(false);
    barra_->setAccessibleName(QStringLiteral("Progresso da atualização"));
    layout->addWidget(texto_, 1);
    layout->addWidget(barra_);

    if (const QScreen *tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        // QRect's right() and bottom() are the last pixels inside, so +1 puts the window flush
        // with the work area's edges. Without a primary screen the window keeps its default
        // position.
        move(area.right() + 1 - kLargura, area.bottom() + 1 - kAltura);
    }
}

void TfrmUpdateMsg::DefinirProgresso(std::uint64_t total, std::uint64_t recebidos) {
    constexpr std::uint64_t kMaximo = std::numeric_limits<int>::max();
    std::uint64_t divisor = 1;
    // Doubles the divisor until the total fits an int: a total of 5,000,000,000 needs divisor 4,
    // which gives a maximum of 1,250,000,000.
    while (total / divisor > kMaximo)
        divisor *= 2;
    barra_->setMaximum(static_cast<int>(total / divisor));
    // Received bytes are capped at the total so the bar never passes its maximum. With that
    // divisor of 4, 1,000,000,000 bytes show as 250,000,000.
    barra_->setValue(static_cast<int>(std::min(recebidos, total) / divisor));
}

} // namespace tarvo::app
