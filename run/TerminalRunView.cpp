/*
 * Turns Ctrl+C into a click on the main Cancel toggle in two steps: the handler only raises a
 * flag, and the next ProcessarEventosPendentes flips the toggle and calls the run's handler,
 * outside the signal's context.
 */
#include "run/TerminalRunView.h"

#include "run/ExecucaoBackup.h"

#include <atomic>
#include <csignal>
#include <ostream>

namespace tarvo::run {

namespace {

volatile std::sig_atomic_t g_interrompido = 0;

extern "C" void AoInterromper(int) {
    g_interrompido = 1;
}

} // namespace

TerminalRunView::TerminalRunView(std::ostream &saida, std::ostream &erros) : saida_(saida), erros_(erros) {
    // Cleared so an interrupt from before this view does not cancel its run.
    g_interrompido = 0;
    sinalAnterior_ = std::signal(SIGINT, AoInterromper);
}

TerminalRunView::~TerminalRunView() {
    // Restores the handler found at construction, or the default one when installing failed.
    std::signal(SIGINT, sinalAnterior_ == SIG_ERR ? SIG_DFL : sinalAnterior_);
}

void TerminalRunView::ProcessarEventosPendentes() {
    if (g_interrompido) {
        g_interrompido = 0;
        cancelarPrincipal_ = !cancelarPrincipal_; // a click on the main toggle
        if (execucao_)
            execucao_->dxbrlrgbtn11Click();
    }
    if (aoProcessarEventos_)
        aoProcessarEventos_();
}

void TerminalRunView::MostrarMensagem(const std::string &texto) {
    erros_ << texto << std::endl;
}

void TerminalRunView::LinhaAdicionada(const std::string &linha) {
    if (linha == "\r")
        saida_ << '\n';
    else
        saida_ << linha << '\n';
    saida_.flush();
}

} // namespace tarvo::run
