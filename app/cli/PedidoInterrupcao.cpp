/*
 * Installs one handler for SIGINT and SIGTERM that only sets a shared flag; Consumir reads and
 * clears that flag, and the destructor puts back the handlers found at construction.
 */
#include "app/cli/PedidoInterrupcao.h"

#include <csignal>

namespace tarvo::cli {

namespace {

volatile std::sig_atomic_t g_pedido = 0;

extern "C" void AoInterromper(int) {
    g_pedido = 1;
}

// SIG_ERR means the earlier install failed, so the default action is put back instead.
void Restaurar(int sinal, void (*anterior)(int)) {
    std::signal(sinal, anterior == SIG_ERR ? SIG_DFL : anterior);
}

} // namespace

PedidoInterrupcao::PedidoInterrupcao() {
    g_pedido = 0;
    anteriorInt_ = std::signal(SIGINT, AoInterromper);
    anteriorTerm_ = std::signal(SIGTERM, AoInterromper);
}

PedidoInterrupcao::~PedidoInterrupcao() {
    Restaurar(SIGINT, anteriorInt_);
    Restaurar(SIGTERM, anteriorTerm_);
}

bool PedidoInterrupcao::Consumir() {
    if (!g_pedido)
        return false;
    g_pedido = 0;
    return true;
}

} // namespace tarvo::cli
