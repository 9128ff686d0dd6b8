// A blue disc with a light sector that turns a sixth of a circle per frame.
#include "app/QuadrosIcone.h"

#include <QPainter>
#include <QPixmap>

namespace tarvo::app {
namespace {

QPixmap DesenharQuadro(int quadro, int lado) {
    QPixmap pixmap(lado, lado);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disco(lado * 0.06, lado * 0.06, lado * 0.88, lado * 0.88);
    p.setPen(QPen(QColor(20, 60, 120), lado / 16.0));
    p.setBrush(QColor(40, 110, 200));
    p.drawEllipse(disco);
    // Qt angles are in sixteenths of a degree, counter-clockwise; turn clockwise.
    const int inicio = (90 - quadro * 360 / kQuadrosIcone) * 16;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 215, 255));
    p.drawPie(disco.adjusted(lado * 0.08, lado * 0.08, -lado * 0.08, -lado * 0.08), inicio, -60 * 16);
    p.setBrush(QColor(20, 60, 120));
    p.drawEllipse(QPointF(lado / 2.0, lado / 2.0), lado * 0.11, lado * 0.11);
    return pixmap;
}

} // namespace

QList<QIcon> CriarQuadrosIcone() {
    QList<QIcon> quadros;
    for (int i = 0; i < kQuadrosIcone; ++i) {
        QIcon icone;
        for (int lado : {16, 22, 32, 48, 64})
            icone.addPixmap(DesenharQuadro(i, lado));
        quadros.append(icone);
    }
    return quadros;
}

} // namespace tarvo::app
