#pragma once
// The component texts: Qt's own Brazilian Portuguese translations (dialog buttons, calendar, editors' context
// menus), installed once on the application before the main window is created.
class QCoreApplication;

namespace tarvo::app {

// True when Qt's translation file was found and installed; without it Qt's texts stay in English.
bool CarregarTextosComponentes(QCoreApplication &aplicativo);

} // namespace tarvo::app
