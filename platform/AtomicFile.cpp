// Writes a file through a temporary file in the same folder: write, flush to disk, rename over the old file,
// then flush the folder so the rename itself survives a power cut.
#include "platform/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::platform {
namespace {

constexpr std::string_view kTempMark = ".tmp.";
constexpr size_t kRandomDigits = 16;

std::string RandomHex() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789abcdef";
    uint64_t value = generator();
    std::string out(kRandomDigits, '0');
    for (size_t i = 0; i < kRandomDigits; ++i, value >>= 4)
        out[i] = kDigits[value & 15];
    return out;
}

// The pid of a name of the form ".<name>.tmp.<pid>.<16 hex digits>"; 0 when the name has another form.
pid_t TemporaryWriter(std::string_view name) {
    if (name.size() < 2 + kTempMark.size() + 2 + kRandomDigits || name[0] != '.')
        return 0;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return 0; // never ours: our names come from the program's own file names
    const std::string_view random = name.substr(name.size() - kRandomDigits);
    if (random.find_first_not_of("0123456789abcdef") != std::string_view::npos)
        return 0;
    name.remove_suffix(kRandomDigits);
    if (name.back() != '.')
        return 0;
    name.remove_suffix(1);
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark < 2)
        return 0;
    const std::string_view digits = name.substr(mark + kTempMark.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

bool ProcessAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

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

void WriteFileAtomically(const std::filesystem::path &file, std::string_view bytes, NewFileAccess access,
                         const std::function<void()> &beforeRename, Durability durability) {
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
        name.append(file.filename().string()).append(kTempMark).append(std::to_string(::getpid()));
        name.append(".").append(RandomHex());
        temp = folder / name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt > 100))
            Fail(errno, "cannot write", file);
    }
    // Held until the temporary is renamed or removed: a later start sees it taken while this writer lives.
    ::flock(fd, LOCK_EX | LOCK_NB);
    auto abandon = [&](int error, const char *what) {
        ::unlink(temp.c_str());
        ::close(fd);
        Fail(error, what, file);
    };
    // The umask only narrows a mode: a replaced file's mode, or 0600, is set exactly.
    if ((hadOld || access == NewFileAccess::OwnerOnly) && ::fchmod(fd, mode) != 0)
        abandon(errno, "cannot write");
    if (!WriteAll(fd, bytes))
        abandon(errno, "cannot write");
    const bool durable = durability == Durability::Durable;
    if (durable && ::fsync(fd) != 0)
        abandon(errno, "cannot flush");
    if (beforeRename) {
        try {
            beforeRename();
        } catch (...) {
            ::unlink(temp.c_str());
            ::close(fd);
            throw;
        }
    }
    if (::rename(temp.c_str(), file.c_str()) != 0)
        abandon(errno, "cannot replace");
    ::close(fd); // the bytes were flushed (or need not be): the new file is whole whatever close says
    if (!durable)
        return;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

AbandonedTemporaries RemoveAbandonedTemporaries(const std::filesystem::path &folder) {
    AbandonedTemporaries result;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return result;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return result;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const pid_t writer = TemporaryWriter(name);
        if (writer <= 0 || writer == ::getpid() || ProcessAlive(writer))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(info.st_mode)) {
            result.refused.push_back(name + ": não é um arquivo comum");
            continue;
        }
        if (info.st_uid != ::geteuid()) {
            result.refused.push_back(name + ": pertence a outro usuário");
            continue;
        }
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened {};
        // The lock is free and it is still the file looked at: nobody writes it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
            opened.st_dev == info.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0)
            result.removed.push_back(name);
        ::close(fd);
    }
    ::closedir(dir);
    return result;
}

} // namespace tarvo::platform
