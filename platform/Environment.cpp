// Environment variables and the user's folders.
#include "platform/Environment.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tarvo::platform {
namespace {

// The returned entry's strings point into the caller's buffer, which must outlive it; a 16384-byte
// buffer too small for the record, like a missing entry, gives nothing.
std::optional<passwd> PasswordEntry(std::vector<char> &buffer) {
    passwd entry{};
    passwd *found = nullptr;
    buffer.resize(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return entry;
}

// An absolute path from the variable, or nothing (relative values are ignored, as the XDG rules say).
std::optional<std::filesystem::path> AbsoluteFromEnv(const std::string &name) {
    auto value = GetEnv(name);
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return std::filesystem::path(*value);
}

} // namespace

std::optional<std::string> GetEnv(const std::string &name) {
    if (const char *value = std::getenv(name.c_str()))
        return std::string(value);
    return std::nullopt;
}

std::string GetEnvOr(const std::string &name, const std::string &fallback) {
    return GetEnv(name).value_or(fallback);
}

std::filesystem::path HomeFolder() {
    // A relative or empty $HOME is skipped in favour of the password database.
    if (auto home = AbsoluteFromEnv("HOME"))
        return *home;
    std::vector<char> buffer;
    if (auto entry = PasswordEntry(buffer); entry && entry->pw_dir)
        return entry->pw_dir;
    throw std::runtime_error("cannot find the user's home folder");
}

std::filesystem::path ConfigHome() {
    if (auto config = AbsoluteFromEnv("XDG_CONFIG_HOME"))
        return *config;
    return HomeFolder() / ".config";
}

// Throws std::system_error when the folder cannot be created, or std::runtime_error when it exists but is
// not a folder of this user (another user could read what is put there).
std::filesystem::path UserTempFolder() {
    // A non-empty TMPDIR is returned as given, without being created, checked or required to be
    // absolute.
    if (auto tmp = GetEnv("TMPDIR"); tmp && !tmp->empty())
        return *tmp;
    const std::filesystem::path cache = AbsoluteFromEnv("XDG_CACHE_HOME").value_or(HomeFolder() / ".cache");
    const std::filesystem::path folder = cache / "tarvo-backup" / "tmp";
    EnsurePrivateFolder(folder);
    return folder;
}

std::filesystem::path DataHome() {
    if (auto data = AbsoluteFromEnv("XDG_DATA_HOME"))
        return *data;
    return HomeFolder() / ".local" / "share";
}

void EnsurePrivateFolder(const std::filesystem::path &folder) {
    // Parents are made with the default modes under the umask; only the last folder is made
    // private.
    std::filesystem::create_directories(folder.parent_path());
    // EEXIST is accepted so that an existing folder goes on to the checks below.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "cannot create " + folder.string());
    struct stat st {};
    // lstat rather than stat, so a link to a folder is not a directory here and is refused.
    if (lstat(folder.c_str(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot examine " + folder.string());
    // Compared against the effective user, the one whose files will go inside.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        throw std::runtime_error("the folder " + folder.string() + " is not a folder of this user");
    // mkdir's mode is narrowed by the umask and an existing folder may have any mode, so chmod
    // sets exactly 0700 whenever the permission bits differ.
    if ((st.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot protect " + folder.string());
}

std::string UserName() {
    if (auto user = GetEnv("USER"); user && !user->empty())
        return *user;
    std::vector<char> buffer;
    if (auto entry = PasswordEntry(buffer); entry && entry->pw_name)
        return entry->pw_name;
    // With neither $USER nor a password entry, the numeric user id serves as the name.
    return std::to_string(getuid());
}

} // namespace tarvo::platform
