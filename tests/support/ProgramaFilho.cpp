/*
 * Starts a child with posix_spawn, using an environment built from the caller's overrides followed
 * by each inherited variable they do not replace, and reaps the child by its pid.
 */
#include "support/ProgramaFilho.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <stdexcept>

extern char **environ;

namespace tarvo::testing {
namespace {

bool Substituida(const char *variavel, const std::vector<std::string> &ambiente) {
    for (const std::string &v : ambiente) {
        // This is the length of the name including its '=', so "HOME=/x" matches an inherited
        // "HOME=..." but not "HOMEDIR=...".
        const size_t nome = v.find('=') + 1;
        if (std::strncmp(variavel, v.c_str(), nome) == 0)
            return true;
    }
    return false;
}

} // namespace

pid_t IniciarFilho(const std::vector<std::string> &argv, const OpcoesFilho &opcoes) {
    std::vector<std::string> ambiente = opcoes.ambiente;
    for (char **e = environ; *e; ++e)
        if (!Substituida(*e, opcoes.ambiente))
            ambiente.emplace_back(*e);
    // These copies stay alive until the spawn, because the char pointers handed to posix_spawn
    // point into these strings.
    std::vector<std::string> argumentos = argv;
    std::vector<char *> envp, args;
    for (std::string &v : ambiente)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    for (std::string &a : argumentos)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // Standard output always goes to /dev/null; standard error is redirected only when a file was
    // given.
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    if (!opcoes.erros.empty())
        posix_spawn_file_actions_addopen(&acoes, 2, opcoes.erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!opcoes.pasta.empty())
        posix_spawn_file_actions_addchdir_np(&acoes, opcoes.pasta.c_str());
    pid_t pid = -1;
    const int erro = posix_spawn(&pid, args[0], &acoes, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    // Thrown, not returned: a pid of -1 handed to kill() would reach every process of the user.
    if (erro != 0)
        throw std::runtime_error("could not start " + argv[0] + ": " + std::strerror(erro));
    return pid;
}

int EsperarFilho(pid_t pid) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    // A normal exit gives its status; otherwise the result is the ending signal negated, so
    // SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace tarvo::testing
