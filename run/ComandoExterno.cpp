#include "run/ComandoExterno.h"

namespace tarvo::run {

std::string LinhaDeComando(const std::string &programa, const std::string &parametros) {
    return "\"" + programa + "\" " + parametros;
}

ComandoRecente &ComandoRecente::Instancia() {
    static ComandoRecente instancia;
    return instancia;
}

void ComandoRecente::Substituir(std::shared_ptr<platform::Process> processo) {
    processo_ = std::move(processo);
}

void ComandoRecente::Liberar(const std::shared_ptr<platform::Process> &processo) {
    if (processo_ == processo)
        processo_.reset();
}

bool ComandoRecente::EmExecucao() {
    return processo_ && processo_->Running();
}

bool ComandoRecente::Finalizar() {
    return EmExecucao() && processo_->Kill();
}

std::shared_ptr<platform::Process> ExecutarPrograma(const std::string &programa, const std::string &parametros,
                                                    const AmbienteExtra &ambiente) {
    auto iniciado = platform::ExecutarPrograma(programa, parametros, ambiente);
    std::shared_ptr<platform::Process> processo;
    if (iniciado)
        processo = std::make_shared<platform::Process>(std::move(*iniciado));
    ComandoRecente::Instancia().Substituir(processo);
    return processo;
}

bool ExecutarEAguardar(const std::string &programa, const std::string &parametros, bool aguardar, int *codigoSaida) {
    auto processo = platform::ExecutarPrograma(programa, parametros);
    if (!processo)
        return false;
    if (aguardar) {
        int codigo = processo->Wait();
        if (codigoSaida)
            *codigoSaida = codigo;
    }
    return true;
}

} // namespace tarvo::run
