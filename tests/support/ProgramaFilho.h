#pragma once
// A program started as a child of the test by posix_spawn and left running, for tests that kill it or watch it
// while it works: its standard output goes to /dev/null, and the test waits for it (or kills it) by its pid.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::testing {

struct OpcoesFilho {
    // "NAME=value" set for the child; each replaces the inherited variable of that name.
    std::vector<std::string> ambiente;
    std::filesystem::path pasta; // its working folder; empty: the test's
    std::filesystem::path erros; // its error output, written to this file; empty: the test's
};

// Starts `argv` (argv[0] is the program file) and returns its pid; throws when it could not start.
pid_t IniciarFilho(const std::vector<std::string> &argv, const OpcoesFilho &opcoes = {});

// Waits for the child to end: its exit code, or -signal when a signal ended it.
int EsperarFilho(pid_t pid);

} // namespace tarvo::testing
