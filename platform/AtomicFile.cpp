// Writes a file through a temporary file in the same folder: write, flush to disk, rename over the old file,
// then flush the folder so the rename itself survives a power cut.
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::platform {
namespace {

std::atomic<unsigned> gCounter{0};

[[noreturn]] void Fail(int error, const std::string &what, const std::filesystem::path &file) {
    throw std::system_error(error, std::generic_category(), what + " " + file.string());
}

} // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool CreateOwnerOnlyFile(const std::filesystem::path &file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

void WriteFileAtomically(const std::filesystem::path &file, std::string_view bytes, NewFileAccess access) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // A new file: 0666 lets the umask decide, as for any new file, or 0600; an existing file keeps its mode.
    mode_t mode = access == NewFileAccess::OwnerOnly ? 0600 : 0666;
    struct stat old {};
    const bool hadOld = ::stat(file.c_str(), &old) == 0;
    if (hadOld)
        mode = old.st_mode & 07777;

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string name = ".";
        name.append(file.filename().string()).append(".tmp").append(std::to_string(::getpid()));
        name.append(".").append(std::to_string(gCounter++));
        temp = folder / name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt > 100))
            Fail(errno, "cannot write", file);
    }
    auto abandon = [&](int error, const char *what) {
        ::close(fd);
        ::unlink(temp.c_str());
        Fail(error, what, file);
    };
    // The umask only narrows a mode: a replaced file's mode, or 0600, is set exactly.
    if ((hadOld || access == NewFileAccess::OwnerOnly) && ::fchmod(fd, mode) != 0)
        abandon(errno, "cannot write");
    if (!WriteAll(fd, bytes))
        abandon(errno, "cannot write");
    if (::fsync(fd) != 0)
        abandon(errno, "cannot flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail(error, "cannot write", file);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail(error, "cannot replace", file);
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace tarvo::platform
