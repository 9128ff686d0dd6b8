#pragma once
// A one-line label that, when its text does not fit, shows it shortened in the middle ("/home/ana/…/nota.txt"),
// so that both the start of a path and the file's name stay readable. The whole text stays the label's text
// (and its tooltip); it asks for no width of its own, so its panel decides how wide it is.
#include <QLabel>

namespace tarvo::app {

class RotuloAbreviado final : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // `texto` as it is drawn in `largura` pixels with `metricas`.
    static QString Abreviar(const QString &texto, const QFontMetrics &metricas, int largura);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *evento) override;
};

} // namespace tarvo::app
