#include "app/cli/CodigoSaida.h"

namespace tarvo::cli {

int CodigoSaida(const run::ResultadoExecucao &resultado) {
    if (resultado.erro)
        return kSaidaErro;
    if (resultado.comandoFalhou)
        return kSaidaComandoFalhou;
    if (resultado.cancelado)
        return kSaidaCancelado;
    if (resultado.deixadosDeFora)
        return kSaidaDeixadosDeFora;
    return kSaidaSucesso;
}

} // namespace tarvo::cli
