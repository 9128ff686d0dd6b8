#pragma once
// The start-at-logon entry: an XDG autostart file $XDG_CONFIG_HOME/autostart/<title>.desktop whose Exec line
// is the quoted executable path and "/autorun". Present means the file exists.
#include <filesystem>
#include <string>

namespace tarvo::platform {

std::filesystem::path AutostartEntryPath(const std::string &title);
bool IsAutostartEnabled(const std::string &title);
// Writes or removes the entry; false when that failed (the caller stays silent, as on Windows).
bool SetAutostartEnabled(const std::string &title, const std::filesystem::path &executable, bool enabled);

} // namespace tarvo::platform
