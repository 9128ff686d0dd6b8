#pragma once
// The run's view on a terminal, for the headless command line: log lines go to the output as they are written
// (UTF-8, the separator as an empty line), a message box is a line on the error output; the monitor's indicator,
// balloons and clock have no form (the session runs the monitor without a view), and neither has the run's status
// (no RunStatusView). At every "process pending events" it runs the hook the command gives it (Ctrl+C handling).
#include "run/RunLog.h"
#include "run/RunView.h"

#include <functional>
#include <iosfwd>

namespace tarvo::cli {

class TerminalRunView final : public run::RunView, public run::LogView {
public:
    TerminalRunView(std::ostream &saida, std::ostream &erros);

    void SetAoProcessarEventos(std::function<void()> f) { aoProcessarEventos_ = std::move(f); }

    // RunView
    void ProcessarEventosPendentes() override;
    void MostrarMensagem(const std::string &texto) override;

    // LogView
    void LinhaAdicionada(const std::string &linha) override;
    void LogLimpo() override {}
    void TextoStatus(const std::string &) override {}

private:
    std::ostream &saida_;
    std::ostream &erros_;
    std::function<void()> aoProcessarEventos_;
};

} // namespace tarvo::cli
