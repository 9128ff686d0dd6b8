#pragma once
// Environment variables and the user's folders.
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::platform {

std::optional<std::string> GetEnv(const std::string &name);
std::string GetEnvOr(const std::string &name, const std::string &fallback);

std::filesystem::path HomeFolder();
// $XDG_CONFIG_HOME or ~/.config.
std::filesystem::path ConfigHome();
// $TMPDIR when set, else ~/.cache/tarvo-backup/tmp, created with mode 0700 (only the user reads it).
std::filesystem::path UserTempFolder();
// The user's login name ($USER, else the password database).
std::string UserName();

} // namespace tarvo::platform
