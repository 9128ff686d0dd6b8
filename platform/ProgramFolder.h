#pragma once
// The folder of the running executable: the program folder of a portable install, where the data files
// and the log file live.
#include <filesystem>

namespace tarvo::platform {

std::filesystem::path ExecutablePath();
std::filesystem::path ProgramFolder();

// Tests and tools that run the libraries without the executable point the program folder elsewhere.
void SetProgramFolderForTesting(const std::filesystem::path &folder);

} // namespace tarvo::platform
