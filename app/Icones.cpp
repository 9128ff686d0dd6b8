/*
 * Returns the theme's icon named nomeTema when the theme has one, else the current style's
 * standard icon reserva.
 */
#include "app/Icones.h"

#include <QApplication>

namespace tarvo::app {

QIcon IconeComando(const char *nomeTema, QStyle::StandardPixmap reserva) {
    const QString nome = QString::fromLatin1(nomeTema);
    if (QIcon::hasThemeIcon(nome))
        return QIcon::fromTheme(nome);
    return QApplication::style()->standardIcon(reserva);
}

} // namespace tarvo::app
