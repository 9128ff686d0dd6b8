#pragma once
// The program's small system utilities: environment, temporary and program folders, searching a program file
// below a folder. Ending processes by name and copying a file live in platform/ (the updater uses them too).
#include <functional>
#include <string>
#include <vector>

namespace tarvo::run {

// The value of the program's environment variable; empty when it is not set.
std::string LerVariavelAmbiente(const std::string &nome);

// The user's temporary folder with a trailing '/': $TMPDIR, else a folder of the user's own created with
// mode 0700 (the database dump written there is readable by the user alone).
std::string PastaTemporaria();

// The folder of the program's executable with a trailing '/', followed by `nome`.
std::string PastaDoPrograma(const std::string &nome);

// Appends to `lista` the full path of every file called `nome` in `pasta` and below, depth first; folder
// listings are taken in name order. Folders whose name begins with a dot and links to folders are not
// entered. `processarEventos` (may be empty) runs after each listed subfolder and after each subfolder's
// search, so a long search does not freeze the window.
void ProcurarArquivos(std::vector<std::string> &lista, const std::string &pasta, const std::string &nome,
                      const std::function<void()> &processarEventos = {});

// The first path found by ProcurarArquivos below `pasta` (or below the folder named by the environment
// variable `pasta` when pastaEhVariavel), cut to 255 characters; empty when none.
std::string LocalizarArquivo(const std::string &nome, const std::string &pasta, bool pastaEhVariavel,
                             const std::function<void()> &processarEventos = {});

} // namespace tarvo::run
