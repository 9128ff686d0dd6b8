/*
 * Runs a Python test server as a child process whose stdout and stderr go to a file, reads its
 * port from that file, and stops it on destruction. The constructor forks and execs python3, then
 * polls the output file until a complete "READY <port>" line appears or the child exits. Saida
 * reads the same file for failure messages. pid_ is -1 once the child is known to be gone, which
 * tells the destructor there is nothing to stop.
 */
#include "support/ServidorPython.h"

#include "support/EsperarAte.h"

#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvo::testing {

ServidorPython::ServidorPython(const std::string &script, const std::vector<std::string> &args,
                               std::filesystem::path saida)
    : saida_(std::move(saida)) {
    // Removed first so that a READY line left by an earlier run is not read as this one's.
    std::filesystem::remove(saida_);
    std::vector<std::string> argv = {"/usr/bin/python3", script};
    argv.insert(argv.end(), args.begin(), args.end());
    // Everything the child needs is made before fork.
    std::vector<char *> a;
    for (auto &s : argv)
        a.push_back(s.data());
    a.push_back(nullptr);
    const std::string arquivoSaida = saida_.string();
    pid_ = fork();
    if (pid_ == 0) {
        // The child gets SIGTERM if the test process dies, so the server does not outlive it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = open(arquivoSaida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        const int nada = open("/dev/null", O_RDONLY);
        dup2(nada, 0);
        execv(a[0], a.data());
        // Reached only if execv fails; 127 is the shell's code for a command that could not be
        // run.
        _exit(127);
    }
    // Ready when it prints its port, or gone.
    EsperarAte(
        [&] {
            const std::string texto = Saida();
            if (const auto p = texto.find("READY ");
                p != std::string::npos && texto.find('\n', p) != std::string::npos) {
                porta_ = std::atoi(texto.c_str() + p + 6);
                return true;
            }
            // The child exited without READY: it is reaped here, and porta_ stays 0, so Pronto()
            // is false.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            return false;
        },
        std::chrono::seconds(15), std::chrono::milliseconds(20));
}

ServidorPython::~ServidorPython() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    if (EsperarAte([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(3),
                   std::chrono::milliseconds(20)))
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string ServidorPython::Saida() const {
    std::error_code erro;
    return std::filesystem::exists(saida_, erro) ? ReadFileBytes(saida_) : std::string();
}

} // namespace tarvo::testing
