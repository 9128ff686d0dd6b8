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
    // The disc is inset 6% on each side, so it spans 88% of the side and the pen's rim stays
    // inside the pixmap.
    const QRectF disco(lado * 0.06, lado * 0.06, lado * 0.88, lado * 0.88);
    p.setPen(QPen(QColor(20, 60, 120), lado / 16.0));
    p.setBrush(QColor(40, 110, 200));
    p.drawEllipse(disco);
    // Qt angles are in sixteenths of a degree, counter-clockwise; turn clockwise.
    const int inicio = (90 - quadro * 360 / kQuadrosIcone) * 16;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(170, 215, 255));
    // The sector is inset a further 8% so it stays inside the rim. With six frames the step is
    // 360/6 = 60 degrees: frame 0 starts at 90 (the top) and frame 1 at 30. The span of -60
    // degrees sweeps clockwise, covering one sixth.
    p.drawPie(disco.adjusted(lado * 0.08, lado * 0.08, -lado * 0.08, -lado * 0.08), inicio, -60 * 16);
    p.setBrush(QColor(20, 60, 120));
    // A dark hub of 11% radius covers the point where the sector meets the centre.
    p.drawEllipse(QPointF(lado / 2.0, lado / 2.0), lado * 0.11, lado * 0.11);
    return pixmap;
}

QPixmap DesenharAlerta(const QPixmap &base, int lado) {
    QPixmap pixmap = base;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The triangle's side is 58% of the icon, starting at x 42% and y 40%. It therefore reaches x
    // 100% and y 98%, filling the lower right corner.
    const double x = lado * 0.42, y = lado * 0.40, l = lado * 0.58;
    const QPointF pontas[] = {{x + l / 2, y}, {x + l, y + l}, {x, y + l}};
    p.setPen(QPen(QColor(90, 60, 0), lado / 16.0));
    p.setBrush(QColor(255, 200, 0));
    p.drawPolygon(pontas, 3);
    p.setPen(QPen(QColor(40, 30, 0), lado / 10.0, Qt::SolidLine, Qt::RoundCap));
    // The exclamation stroke runs from 35% to 68% of the triangle's height, and a dot follows at
    // 86%.
    p.drawLine(QPointF(x + l / 2, y + l * 0.35), QPointF(x + l / 2, y + l * 0.68));
    p.drawPoint(QPointF(x + l / 2, y + l * 0.86));
    return pixmap;
}

} // namespace

QIcon IconeComAlerta(const QIcon &quadro) {
    QIcon icone;
    // Each size is badged separately, so the badge's proportions hold at every size.
    for (int lado : {16, 22, 32, 48, 64})
        icone.addPixmap(DesenharAlerta(quadro.pixmap(lado, lado), lado));
    return icone;
}

QList<QIcon> CriarQuadrosIcone() {
    QList<QIcon> quadros;
    for (int i = 0; i < kQuadrosIcone; ++i) {
        QIcon icone;
        // Five sizes per frame let Qt pick the closest size wherever the icon is shown.
        for (int lado : {16, 22, 32, 48, 64})
            icone.addPixmap(DesenharQuadro(i, lado));
        quadros.append(icone);
    }
    return quadros;
}

} // namespace tarvo::app
