#pragma once
// What a window shows of a run under way: progress bars, run indicators, tray animation and balloons, the status
// text, the waiting strip and the state of the two Cancel toggles. The main window implements it with its widgets;
// a front end without them (the terminal) gives none, and the run then talks to SilentRunStatusView. Every call
// comes from the thread that drives the run.
#include <cstddef>
#include <string>

namespace tarvo::run {

// A tray balloon's title and text hold at most this many characters (whole UTF-8 characters).
inline constexpr size_t kMaxTituloBalao = 63;
inline constexpr size_t kMaxTextoBalao = 255;

class RunStatusView {
public:
    virtual ~RunStatusView() = default;

    // The overall progress bar of the status bar: visibility and percentage (0..100).
    virtual void MostrarProgressoGeral(bool visivel) = 0;
    virtual void DefinirProgressoGeral(int percentual) = 0;
    // What the overall bar stands for, in words: files and bytes done of the total so far and the time left
    // ("3 de 10 arquivos, 1,5 de 4,0 MB; restam cerca de 2 min").
    virtual void DefinirTextoProgresso(const std::string &texto) = 0;
    // Whether the words are shown at all: where they are not, the run does not make them.
    virtual bool MostraTextoProgresso() const { return true; }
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

    // The two Cancel toggles show the run's cancel request: the run owns the down state (its click handlers
    // flip it, it releases both) and tells the view every change.
    virtual void MostrarCancelarPrincipal(bool pressionado) = 0;
    virtual void MostrarCancelarRapido(bool pressionado) = 0;

    // The quick-access Cancel enables the main window before it acts.
    virtual void HabilitarJanelaPrincipal() = 0;
};

// The run's status where nothing shows it.
class SilentRunStatusView final : public RunStatusView {
public:
    void MostrarProgressoGeral(bool) override {}
    void DefinirProgressoGeral(int) override {}
    void DefinirTextoProgresso(const std::string &) override {}
    bool MostraTextoProgresso() const override { return false; }
    void DefinirProgressoItem(int) override {}
    void HabilitarIndicadorMonitoramento(bool) override {}
    void AnimarIconeBandeja(bool) override {}
    void MostrarBalao(const std::string &, const std::string &) override {}
    void DefinirTextoStatus(const std::string &) override {}
    void MostrarFaixaEspera(bool) override {}
    void MostrarCancelarPrincipal(bool) override {}
    void MostrarCancelarRapido(bool) override {}
    void HabilitarJanelaPrincipal() override {}
};

} // namespace tarvo::run
