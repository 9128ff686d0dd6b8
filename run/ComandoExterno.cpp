#include "run/ComandoExterno.h"

namespace tarvo::run {

namespace {

std::optional<platform::Process> Iniciar(const std::string &programa, const std::string &parametros,
                                         const AmbienteExtra &ambiente) {
    platform::ProcessStart inicio;
    inicio.program = programa;
    inicio.arguments = platform::SplitCommandWords(parametros);
    inicio.workingFolder = PastaDeTrabalho(programa);
    inicio.extraEnvironment = ambiente;
    return platform::Process::Start(inicio);
}

} // namespace

std::string LinhaDeComando(const std::string &programa, const std::string &parametros) {
    return "\"" + programa + "\" " + parametros;
}

std::string PastaDeTrabalho(const std::string &programa) {
    auto barra = programa.rfind('/');
    if (barra == std::string::npos)
        return {};
    return programa.substr(0, barra + 1);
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
    auto iniciado = Iniciar(programa, parametros, ambiente);
    std::shared_ptr<platform::Process> processo;
    if (iniciado)
        processo = std::make_shared<platform::Process>(std::move(*iniciado));
    ComandoRecente::Instancia().Substituir(processo);
    return processo;
}

bool ExecutarEAguardar(const std::string &programa, const std::string &parametros, bool aguardar, int *codigoSaida) {
    auto processo = Iniciar(programa, parametros, {});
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
