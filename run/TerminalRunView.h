#pragma once
// The run's view on a terminal, for the headless command line: log lines go to the output as they are written
// (UTF-8, the separator as an empty line), a message box is a line on the error output, progress bars, tray and
// indicators have no form. Ctrl+C (SIGINT) presses the main Cancel toggle, which the run sees at its next
// checkpoint and which ends a running external command.
#include "run/RunLog.h"
#include "run/RunView.h"

#include <functional>
#include <iosfwd>

namespace tarvo::run {

class ExecucaoBackup;

class TerminalRunView final : public RunView, public LogView {
public:
    TerminalRunView(std::ostream &saida, std::ostream &erros);
    ~TerminalRunView() override;

    void SetExecucao(ExecucaoBackup *execucao) { execucao_ = execucao; }
    // Runs at every "process pending events" (e.g. handing the disc burner's messages to the log).
    void SetAoProcessarEventos(std::function<void()> f) { aoProcessarEventos_ = std::move(f); }

    // RunView
    void ProcessarEventosPendentes() override;
    void MostrarProgressoGeral(bool) override {}
    void DefinirProgressoGeral(int) override {}
    void DefinirProgressoItem(int) override {}
    void HabilitarIndicadorMonitoramento(bool) override {}
    void AnimarIconeBandeja(bool) override {}
    void MostrarBalao(const std::string &, const std::string &) override {}
    void DefinirTextoStatus(const std::string &) override {}
    void MostrarFaixaEspera(bool) override {}
    void MostrarMensagem(const std::string &texto) override;
    bool CancelarPrincipalPressionado() const override { return cancelarPrincipal_; }
    bool CancelarRapidoPressionado() const override { return cancelarRapido_; }
    void DefinirCancelarPrincipal(bool p) override { cancelarPrincipal_ = p; }
    void DefinirCancelarRapido(bool p) override { cancelarRapido_ = p; }
    void HabilitarJanelaPrincipal() override {}

    // LogView
    void LinhaAdicionada(const std::string &linha) override;
    void LogLimpo() override {}
    void TextoStatus(const std::string &) override {}

private:
    std::ostream &saida_;
    std::ostream &erros_;
    ExecucaoBackup *execucao_ = nullptr;
    std::function<void()> aoProcessarEventos_;
    bool cancelarPrincipal_ = false, cancelarRapido_ = false;
    void (*sinalAnterior_)(int) = nullptr;
};

} // namespace tarvo::run
