#pragma once
// What every front end of a run gives it: "let the window process its pending events" and the message box. The
// main window implements it with its widgets; the headless command line on the terminal. Every call comes from the
// thread that drives the run. Pending events processed inside ProcessarEventosPendentes may call back into the run
// (the Cancel toggles, "Iniciar"): that nesting is expected. What only a window shows of a run (bars, indicators,
// tray, toggles) is RunStatusView.
#include <string>

namespace tarvo::run {

class RunView {
public:
    virtual ~RunView() = default;

    // Lets the window repaint and handle clicks and timers that are waiting, then returns.
    virtual void ProcessarEventosPendentes() = 0;

    // A modal message box with an OK button; returns once the user has dismissed it.
    virtual void MostrarMensagem(const std::string &texto) = 0;
};

} // namespace tarvo::run
