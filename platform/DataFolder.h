#pragma once
// Where the data files, the log file and the jobs' state live. A portable copy (the executable outside /usr, in
// a folder its user can write) keeps them beside itself, as it always did. An installed program (below /usr, or
// in a folder its user cannot write; root can write /usr/bin, so writability alone does not decide) keeps them in
// $XDG_DATA_HOME/tarvo-backup (default ~/.local/share/tarvo-backup). TARVO_PASTA_DADOS names another folder in
// either form (a service account's); only an absolute path is taken.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::platform {

struct DataFolderChoice {
    std::filesystem::path folder;
    bool installed = false;       // installed by the package manager: it never replaces itself
    bool fromEnvironment = false; // TARVO_PASTA_DADOS named the folder
    std::string refused;          // a TARVO_PASTA_DADOS value that was not taken, empty when none
};

// What the choice depends on, so that every case can be tried without moving the executable.
struct DataFolderInputs {
    std::filesystem::path programFolder;
    bool programFolderWritable = true;
    std::optional<std::string> named; // TARVO_PASTA_DADOS
    std::filesystem::path dataHome;   // $XDG_DATA_HOME or ~/.local/share
};

DataFolderChoice ChooseDataFolder(const DataFolderInputs &inputs);

// The running program's choice (the program folder as ProgramFolder() gives it). Nothing is created.
DataFolderChoice CurrentDataFolder();

// CurrentDataFolder(), with the folder created when it lies outside the program folder: mode 0700 for the
// user's own one (EnsurePrivateFolder), and the named one when missing. Throws when it cannot be created.
DataFolderChoice DataFolder();

} // namespace tarvo::platform
