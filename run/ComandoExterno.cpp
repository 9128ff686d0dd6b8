/*
 * Starts outside programs and keeps the handle of the one started last, so it can be checked or
 * ended later.
 */
#include "run/ComandoExterno.h"

namespace tarvo::run {

// Example: for program /bin/x and parameters "-a b", the result is "/bin/x" in double quotes, a
// blank, then -a b.
std::string LinhaDeComando(const std::string &programa, const std::string &parametros) {
    return "\"" + programa + "\" " + parametros;
}

std::shared_ptr<platform::Process>
ExecutorComandos::Executar(const std::string &programa, const std::string &parametros, const AmbienteExtra &ambiente) {
    auto iniciado = platform::ExecutarPrograma(programa, parametros, ambiente);
    // The old handle is dropped even when the new start fails, so after a failed start there is no
    // most recent command.
    processo_.reset();
    if (iniciado)
        processo_ = std::make_shared<platform::Process>(std::move(*iniciado));
    return processo_;
}

// Compares handles, so a wait that ends after a newer command has started leaves the newer one
// held.
void ExecutorComandos::Liberar(const std::shared_ptr<platform::Process> &processo) {
    if (processo_ == processo)
        processo_.reset();
}

bool ExecutorComandos::EmExecucao() {
    return processo_ && processo_->Running();
}

bool ExecutorComandos::Finalizar() {
    return EmExecucao() && processo_->Kill();
}

bool ExecutarEAguardar(const std::string &programa, const std::string &parametros, bool aguardar, int *codigoSaida) {
    auto processo = platform::ExecutarPrograma(programa, parametros);
    if (!processo)
        return false;
    if (aguardar) {
        // The exit code is written only when the call waited for the program.
        int codigo = processo->Wait();
        if (codigoSaida)
            *codigoSaida = codigo;
    }
    return true;
}

} // namespace tarvo::run
