/*
 * Helpers over Process, ListProcesses and KillProcess. ExecutarPrograma fills a ProcessStart from
 * a path, a parameter text split into words and extra environment, running in the program's
 * folder. FinalizarProcesso scans the process list and kills each entry whose name matches.
 */
#include "platform/UtilitariosProcesso.h"

#include "platform/LetterCase.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace tarvo::platform {

std::string PastaDeTrabalho(const std::string &programa) {
    // "/opt/x/run" gives "/opt/x/"; "run" has no '/' and gives an empty folder.
    auto barra = programa.rfind('/');
    if (barra == std::string::npos)
        return {};
    return programa.substr(0, barra + 1);
}

std::optional<Process> ExecutarPrograma(const std::string &programa, const std::string &parametros,
                                        const AmbienteExtra &ambiente) {
    ProcessStart inicio;
    inicio.program = programa;
    inicio.arguments = SplitCommandWords(parametros);
    inicio.workingFolder = PastaDeTrabalho(programa);
    inicio.extraEnvironment = ambiente;
    return Process::Start(inicio);
}

bool FinalizarProcesso(const std::string &nomeExe) {
    const std::string procurado = AsciiUpper(nomeExe);
    bool ultimo = false;
    for (const auto &processo : ListProcesses()) {
        std::string exe = AsciiUpper(processo.executable);
        std::string nomeArquivo = AsciiUpper(fs::path(processo.executable).filename().string());
        // With a known executable, both the full path and the file name are tried ("FOO" matches
        // "/usr/bin/foo"); without one, only the command is compared.
        bool corresponde = (!exe.empty() && (procurado == exe || procurado == nomeArquivo)) ||
                           (exe.empty() && procurado == AsciiUpper(processo.command));
        if (corresponde)
            ultimo = KillProcess(processo.pid);
    }
    return ultimo;
}

} // namespace tarvo::platform
