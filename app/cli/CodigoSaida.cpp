#include "app/cli/CodigoSaida.h"

namespace tarvo::cli {

int CodigoSaida(const run::ResultadoExecucao &resultado) {
    switch (resultado.Prevalecente()) {
    case run::Ocorrencia::Erro:
        return kSaidaErro;
    case run::Ocorrencia::ComandoFalhou:
        return kSaidaComandoFalhou;
    case run::Ocorrencia::Cancelado:
        return kSaidaCancelado;
    case run::Ocorrencia::DeixadosDeFora:
        return kSaidaDeixadosDeFora;
    case run::Ocorrencia::Nenhuma:
        break;
    }
    return kSaidaSucesso;
}

} // namespace tarvo::cli
