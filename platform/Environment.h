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
// $XDG_DATA_HOME or ~/.local/share.
std::filesystem::path DataHome();
// Creates `folder` (and its parents) when missing, with mode 0700 whatever the umask; an existing one must be a
// folder (not a link) of this user, and is closed to others again when someone opened it. Throws
// std::system_error when it cannot be created, std::runtime_error when it is not this user's folder.
void EnsurePrivateFolder(const std::filesystem::path &folder);
// The user's login name ($USER, else the password database).
std::string UserName();

} // namespace tarvo::platform
