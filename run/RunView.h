#pragma once
// What a run needs from the window: progress bars, run indicators, tray animation and balloons, the message
// box, the state of the two Cancel toggles and "let the window process its pending events". The main window implements
// it with its widgets; the headless command line implements it on the terminal. Every call comes from the thread that
// drives the run. Pending events processed inside ProcessarEventosPendentes may call back into the run (the Cancel
// toggles, "Iniciar"): that nesting is expected.
#include <cstddef>
#include <string>

namespace tarvo::run {

// A tray balloon's title and text hold at most this many characters (whole UTF-8 characters).
inline constexpr size_t kMaxTituloBalao = 63;
inline constexpr size_t kMaxTextoBalao = 255;

class RunView {
public:
    virtual ~RunView() = default;

    // Lets the window repaint and handle clicks and timers that are waiting, then returns.
    virtual void ProcessarEventosPendentes() = 0;

    // The overall progress bar of the status bar: visibility and percentage (0..100).
    virtual void MostrarProgressoGeral(bool visivel) = 0;
    virtual void DefinirProgressoGeral(int percentual) = 0;
    // What the overall bar stands for, in words: files and bytes done of the total so far and the time left
    // ("3 de 10 arquivos, 1,5 de 4,0 MB; restam cerca de 2 min"). A view without a place for it ignores it.
    virtual void DefinirTextoProgresso(const std::string &texto) { (void)texto; }
    // The item progress bar of the status bar (0..100).
    virtual void DefinirProgressoItem(int percentual) = 0;

    // The monitoring indicator's enabled state (the switch itself belongs to the schedule monitor).
    virtual void HabilitarIndicadorMonitoramento(bool habilitado) = 0;
    // The tray icon's animation.
    virtual void AnimarIconeBandeja(bool animar) = 0;
    // A tray balloon: information icon, 10 seconds; the caller cuts the title to kMaxTituloBalao characters
    // (platform::Utf8Prefix) and the text to kMaxTextoBalao.
    virtual void MostrarBalao(const std::string &titulo, const std::string &texto) = 0;
    // The status bar's third panel (the run log also writes there).
    virtual void DefinirTextoStatus(const std::string &texto) = 0;
    // The status bar's waiting strip, shown while an external command is being started or waited for.
    virtual void MostrarFaixaEspera(bool visivel) = 0;

    // A modal message box with an OK button; returns once the user has dismissed it.
    virtual void MostrarMensagem(const std::string &texto) = 0;

    // The two Cancel toggles show the run's cancel request: the run owns the down state (its click handlers
    // flip it, it releases both) and tells the view every change.
    virtual void MostrarCancelarPrincipal(bool pressionado) = 0;
    virtual void MostrarCancelarRapido(bool pressionado) = 0;

    // The quick-access Cancel enables the main window before it acts.
    virtual void HabilitarJanelaPrincipal() = 0;
};

} // namespace tarvo::run
