#pragma once
// Icons of the window's commands: the desktop's icon theme when it has the icon, else the style's own
// standard icon, so that no command is ever shown without an image.
#include <QIcon>
#include <QStyle>

namespace tarvo::app {

QIcon IconeComando(const char *nomeTema, QStyle::StandardPixmap reserva);

} // namespace tarvo::app
