#pragma once
// The tray icon's six animation frames, drawn at run time (no image files beside the program).
#include <QIcon>
#include <QList>

namespace tarvo::app {

inline constexpr int kQuadrosIcone = 6;

QList<QIcon> CriarQuadrosIcone();

// A frame with a warning badge (a yellow triangle with "!") in its lower right quarter.
QIcon IconeComAlerta(const QIcon &quadro);

} // namespace tarvo::app
