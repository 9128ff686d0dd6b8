/*
 * Finds other processes running the program's file and skips headless commands. It asks each
 * remaining one to end, then waits on all of them against one shared deadline and kills any still
 * running.
 */
#include "update/FinalizarInstancias.h"

#include "platform/Process.h"

#include <thread>
#include <unistd.h>

namespace tarvo::update {

bool EhComandoHeadless(const std::vector<std::string> &argumentos) {
    return argumentos.size() > 1 && argumentos[1].rfind("--", 0) == 0;
}

int FinalizarInstancias(const std::filesystem::path &programa, std::chrono::milliseconds espera) {
    std::error_code ec;
    // If canonicalizing fails, ec stays set and only the direct same-file check identifies
    // instances.
    const std::string caminho = std::filesystem::weakly_canonical(programa, ec).string();
    std::vector<pid_t> instancias;
    for (const auto &processo : platform::ListProcesses()) {
        // The file itself, or an earlier file of that name that has since been replaced.
        const bool instancia = platform::ProcessRunsFile(processo.pid, programa) ||
                               (!ec && !processo.executable.empty() && processo.executable == caminho);
        if (processo.pid == ::getpid() || !instancia)
            continue;
        if (EhComandoHeadless(platform::ProcessArguments(processo.pid)))
            continue;
        if (platform::AskProcessToEnd(processo.pid))
            instancias.push_back(processo.pid);
    }
    // There is one deadline for all the instances. A slow first instance uses up the wait, and any
    // later one still running is killed as soon as it is checked.
    const auto limite = std::chrono::steady_clock::now() + espera;
    for (pid_t pid : instancias) {
        while (!platform::ProcessEnded(pid) && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!platform::ProcessEnded(pid))
            platform::KillProcess(pid);
    }
    // Counts only processes whose end request succeeded; those whose request failed are neither
    // waited for nor counted.
    return static_cast<int>(instancias.size());
}

} // namespace tarvo::update
