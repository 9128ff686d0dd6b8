/*
 * Draws the label's text itself, shortened in the middle to the contents width. Each paint also
 * copies the full text into the tooltip.
 */
#include "app/RotuloAbreviado.h"

#include <QPainter>
#include <QStyle>

namespace tarvo::app {

QString RotuloAbreviado::Abreviar(const QString &texto, const QFontMetrics &metricas, int largura) {
    QString linha = texto;
    // Line breaks become blanks so a multi-line text still fits one line.
    linha.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return metricas.elidedText(linha, Qt::ElideMiddle, std::max(0, largura));
}

QSize RotuloAbreviado::minimumSizeHint() const {
    // Width zero lets the layout shrink the label to any width.
    return {0, QLabel::minimumSizeHint().height()};
}

void RotuloAbreviado::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    const QRect area = contentsRect();
    style()->drawItemText(&pintor, area, static_cast<int>(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          Abreviar(text(), fontMetrics(), area.width()), foregroundRole());
    setToolTip(text());
}

} // namespace tarvo::app
