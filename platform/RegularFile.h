#pragma once
// Reading a file that something outside the program may have replaced: the file is opened without following a
// link in its place and without blocking (a FIFO or a device never holds the reader), checked to be a regular
// file before anything is read, and read only up to a bound.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace tarvo::platform {

// Which file a name stood for when it was read, and at which version: another process that replaces the file
// (a rename over it) or rewrites it changes at least one of these.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of an opened or looked-at file.
FileIdentity IdentityFrom(const struct stat &info);

// The identity of what `file` names now, without following a link; nullopt when nothing is there (or it
// cannot be looked at).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path &file);

// Why a file was not read; what() is a Portuguese sentence for the user ("é um link simbólico ...").
class RefusedFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole file. Throws RefusedFile for a symbolic link, anything that is not a regular file, and a file of
// more than `maxBytes` (also one that grows past it while read); std::system_error when it cannot be opened or
// read. `identity` (when given) receives what was read.
std::string ReadRegularFile(const std::filesystem::path &file, uint64_t maxBytes, FileIdentity *identity = nullptr);

} // namespace tarvo::platform
