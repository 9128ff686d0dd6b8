// The choice of the data folder: portable, installed, or named by TARVO_PASTA_DADOS.
#include "platform/DataFolder.h"

#include "platform/Environment.h"
#include "platform/ProgramFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::platform {
namespace {

constexpr const char *kVariavelPasta = "TARVO_PASTA_DADOS";
constexpr const char *kNomePastaDados = "tarvo-backup";

// Compares the first two components of the normalized path, so "/usr/local/bin" counts,
// "/usr/../opt" and "/usrx" do not, and a relative path never does.
bool BelowUsr(const std::filesystem::path &folder) {
    const std::filesystem::path normal = folder.lexically_normal();
    auto it = normal.begin();
    return it != normal.end() && *it == "/" && ++it != normal.end() && *it == "usr";
}

// AT_EACCESS checks the effective user and group, the identity that will actually write the files.
bool WritableByUs(const std::filesystem::path &folder) {
    return faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

DataFolderChoice ChooseDataFolder(const DataFolderInputs &inputs) {
    DataFolderChoice escolha;
    // Either reason alone makes the copy installed, which selects the folder under dataHome; a
    // named folder below replaces the folder but leaves this flag as chosen.
    escolha.installed = BelowUsr(inputs.programFolder) || !inputs.programFolderWritable;
    escolha.folder = escolha.installed ? inputs.dataHome / kNomePastaDados : inputs.programFolder;
    // An empty value counts as unset; a relative one is kept in refused and the default folder
    // stands.
    if (inputs.named && !inputs.named->empty()) {
        const std::filesystem::path nomeada(*inputs.named);
        if (nomeada.is_absolute()) {
            escolha.folder = nomeada.lexically_normal();
            escolha.fromEnvironment = true;
        } else {
            escolha.refused = *inputs.named;
        }
    }
    return escolha;
}

DataFolderChoice CurrentDataFolder() {
    DataFolderInputs entradas;
    entradas.programFolder = ProgramFolder();
    entradas.programFolderWritable = WritableByUs(entradas.programFolder);
    entradas.named = GetEnv(kVariavelPasta);
    // The home folder is looked up only when it is needed (a service account may have none).
    if (BelowUsr(entradas.programFolder) || !entradas.programFolderWritable)
        entradas.dataHome = DataHome();
    return ChooseDataFolder(entradas);
}

DataFolderChoice DataFolder() {
    DataFolderChoice escolha = CurrentDataFolder();
    // Only the named folder and the installed one are created here; a portable copy's program
    // folder is used as found, and an existing named folder is accepted without checking its owner
    // or mode.
    if (escolha.fromEnvironment) {
        std::error_code ec;
        if (!std::filesystem::exists(escolha.folder, ec))
            EnsurePrivateFolder(escolha.folder);
        else if (!std::filesystem::is_directory(escolha.folder, ec))
            throw std::runtime_error(std::string(kVariavelPasta) + " names " + escolha.folder.string() +
                                     ", which is not a folder");
    } else if (escolha.installed) {
        EnsurePrivateFolder(escolha.folder);
    }
    return escolha;
}

} // namespace tarvo::platform
