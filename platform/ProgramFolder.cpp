// The program folder is the folder of the running executable (a portable install).
#include "platform/ProgramFolder.h"

#include <mutex>
#include <optional>
#include <system_error>

namespace tarvo::platform {
namespace {

// gMutex guards gFolderForTesting, which, while set, is the folder ProgramFolder reports.
std::mutex gMutex;
std::optional<std::filesystem::path> gFolderForTesting;

} // namespace

std::filesystem::path ExecutablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::system_error(ec, "cannot find the program's executable");
    return path;
}

// The override is read under the lock; the executable's path is read outside it.
std::filesystem::path ProgramFolder() {
    {
        std::lock_guard lock(gMutex);
        if (gFolderForTesting)
            return *gFolderForTesting;
    }
    return ExecutablePath().parent_path();
}

void SetProgramFolderForTesting(const std::filesystem::path &folder) {
    std::lock_guard lock(gMutex);
    // An empty path clears the override, so ProgramFolder goes back to the executable's folder.
    if (folder.empty())
        gFolderForTesting.reset();
    else
        gFolderForTesting = folder;
}

} // namespace tarvo::platform
