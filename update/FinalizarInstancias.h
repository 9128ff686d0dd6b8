#pragma once
// Ending the running instances of an installed program before it is replaced.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::update {

// Ends the window instances of `programa`: processes that run that very file (the same file-system object,
// seen through /proc/<pid>/exe) or an earlier file of that path since replaced, leaving alone this process, copies of
// the program elsewhere, and headless commands (a first argument starting with "--": --executar, --compactar, ...),
// which may be in the middle of committing an archive. Each instance is asked to end in order first (it writes its data
// files as at "Sair") and is ended at once when it is still running after `espera`. Returns how many instances were
// ended.
int FinalizarInstancias(const std::filesystem::path &programa, std::chrono::milliseconds espera);

// True when the command line is a headless command of the program.
bool EhComandoHeadless(const std::vector<std::string> &argumentos);

} // namespace tarvo::update
