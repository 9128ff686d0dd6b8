/*
 * Maps the outcome a run's result names as prevailing onto an exit code, by indexing a table kept
 * in run::Ocorrencia's order.
 */
#include "app/cli/CodigoSaida.h"

#include <iterator>

namespace tarvo::cli {

int CodigoSaida(const run::ResultadoExecucao &resultado) {
    // In the order of run::Ocorrencia.
    constexpr int kCodigos[] = {kSaidaSucesso, kSaidaErro, kSaidaComandoFalhou, kSaidaCancelado, kSaidaDeixadosDeFora};
    static_assert(std::size(kCodigos) == static_cast<size_t>(run::Ocorrencia::DeixadosDeFora) + 1);
    return kCodigos[static_cast<int>(resultado.Prevalecente())];
}

} // namespace tarvo::cli
