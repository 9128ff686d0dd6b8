#include "app/cli/TerminalRunView.h"

#include <ostream>

namespace tarvo::cli {

TerminalRunView::TerminalRunView(std::ostream &saida, std::ostream &erros) : saida_(saida), erros_(erros) {}

void TerminalRunView::ProcessarEventosPendentes() {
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

} // namespace tarvo::cli
