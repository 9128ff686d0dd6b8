#pragma once
// Starting outside programs: the command line is the program path and the parameter text as stored; the
// working folder is the program's folder; the program runs at normal priority in a session of its own.
#include "platform/Process.h"
#include "platform/UtilitariosProcesso.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::run {

using platform::AmbienteExtra;
using platform::PastaDeTrabalho;

// The command line as the user sees it: a double quote, the program, a double quote, a blank, the parameters.
std::string LinhaDeComando(const std::string &programa, const std::string &parametros);

// Starts a run's commands and keeps the one started last, the most recent command, which the Cancel toggle can
// end. One object per program (the session's), handed to the run that uses it.
class ExecutorComandos {
public:
    // Starts the program without waiting and makes it the most recent command. Returns the started process
    // (null when it could not be started); the result may be ignored.
    std::shared_ptr<platform::Process> Executar(const std::string &programa, const std::string &parametros,
                                                const AmbienteExtra &ambiente = {});

    std::shared_ptr<platform::Process> Atual() const { return processo_; }
    // Releases the handle when it is still `processo` (the end of a wait).
    void Liberar(const std::shared_ptr<platform::Process> &processo);
    // True while the most recent command still runs.
    bool EmExecucao();
    // Ends the most recent command when it still runs; true when it was ended.
    bool Finalizar();

private:
    std::shared_ptr<platform::Process> processo_;
};

// Starts the program; with aguardar, returns only after it has ended. Returns whether it could be started.
// The process is not the most recent command. `codigoSaida` (optional) receives the exit code of a waited-for
// program.
bool ExecutarEAguardar(const std::string &programa, const std::string &parametros, bool aguardar,
                       int *codigoSaida = nullptr);

} // namespace tarvo::run
