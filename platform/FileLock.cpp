// An advisory lock on a file, released by the kernel when its holder ends.
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tarvo::platform {
namespace {

int OpenLockFile(const std::filesystem::path &file, bool create) {
    // O_NOFOLLOW refuses a link as the lock file; O_CLOEXEC keeps child processes from inheriting
    // the descriptor and with it the lock.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = ::open(file.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    // Only the probe (create false) treats a missing file as no lock; every other failure throws.
    if (fd < 0 && !create && errno == ENOENT) {
        return -1;
    }
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), file.string());
    }
    return fd;
}

// Flock without waiting: true when taken, false when another open holds it.
bool TryFlock(int fd, int operation, const std::filesystem::path &file) {
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        return true;
    }
    // Only a busy lock is a plain false; on any other error the descriptor is closed here, so
    // callers close it only after a false return.
    if (errno == EWOULDBLOCK) {
        return false;
    }
    // errno is saved first because close() may change it.
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), file.string());
}

} // namespace

FileLock::FileLock(FileLock &&other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    Release();
}

void FileLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the last descriptor of the open file drops the lock
        fd_ = -1;
    }
}

FileLock FileLock::TryAcquire(const std::filesystem::path &file, Mode mode) {
    const int fd = OpenLockFile(file, true);
    // When busy, the file stays created but an empty FileLock, not Held, is returned.
    if (!TryFlock(fd, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, file)) {
        ::close(fd);
        return FileLock();
    }
    return FileLock(fd);
}

FileLock FileLock::TryAcquireOpen(int fd, Mode mode) {
    // flock belongs to the open file, which the duplicate shares, so the lock lasts until the
    // caller's descriptor is closed as well; the caller keeps ownership of fd.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        throw std::system_error(errno, std::generic_category(), "dup");
    }
    if (!TryFlock(own, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, "descriptor " + std::to_string(fd))) {
        ::close(own);
        return FileLock();
    }
    return FileLock(own);
}

// At least one attempt is made, even with a zero timeout; attempts repeat every 10 ms, an unheld
// lock comes back when time runs out, and open or lock errors propagate.
FileLock FileLock::Acquire(const std::filesystem::path &file, std::chrono::milliseconds timeout, Mode mode) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        FileLock lock = TryAcquire(file, mode);
        if (lock.Held() || std::chrono::steady_clock::now() >= until) {
            return lock;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A separate open is used, so a lock this same process holds through another open also reports
// locked; when free, the probe's brief lock ends at close.
bool IsFileLocked(const std::filesystem::path &file) {
    const int fd = OpenLockFile(file, false);
    if (fd < 0) {
        return false;
    }
    // An exclusive attempt fails while any other open holds the file in either mode.
    const bool free = TryFlock(fd, LOCK_EX, file);
    ::close(fd);
    return !free;
}

} // namespace tarvo::platform
