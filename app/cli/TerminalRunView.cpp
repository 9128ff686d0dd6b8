/*
 * Writes log lines to the output stream, flushing each one, and messages to the error stream, and
 * forwards each pending-events call to the command's hook, doing nothing when none is set.
 */
#include "app/cli/TerminalRunView.h"

#include "platform/PrintableText.h"

#include <ostream>

namespace tarvo::cli {

TerminalRunView::TerminalRunView(std::ostream &saida, std::ostream &erros) : saida_(saida), erros_(erros) {}

void TerminalRunView::ProcessarEventosPendentes() {
    if (aoProcessarEventos_)
        aoProcessarEventos_();
}

void TerminalRunView::MostrarMensagem(const std::string &texto) {
    // A message may name files: each of its lines reaches the terminal printable.
    size_t inicio = 0;
    // Example: "a\nb" prints "a", then the tail "b"; "a\n" prints "a", then an empty last line.
    for (size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1)
        erros_ << platform::PrintableText(std::string_view(texto).substr(inicio, fim - inicio)) << '\n';
    erros_ << platform::PrintableText(std::string_view(texto).substr(inicio)) << std::endl;
}

void TerminalRunView::LinhaAdicionada(const std::string &linha) {
    if (linha == "\r")
        saida_ << '\n';
    else
        saida_ << linha << '\n';
    saida_.flush();
}

} // namespace tarvo::cli
