#pragma once
// An advisory lock on a file (flock). It is held while the object lives and released by the kernel when the
// process ends in any way, so a lock found held always belongs to a living process: this is how one process
// tells another's live work from the leftovers of a dead one. Two opens of the same file conflict even inside
// one process (the lock belongs to the open file, not to the process).
#include <chrono>
#include <filesystem>

namespace tarvo::platform {

class FileLock {
public:
    enum class Mode { Exclusive, Shared };

    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // One attempt. The lock file is created (owner-only) when missing; a link in its place is never followed.
    // Returns a lock that is not Held() when another open holds it. Raises std::system_error when the file
    // cannot be opened or created.
    static FileLock TryAcquire(const std::filesystem::path &file, Mode mode = Mode::Exclusive);
    // One attempt on a file the caller has opened (with the checks it needs: openat, O_NOFOLLOW, its owner).
    // The lock keeps its own duplicate of `fd`; the caller may close its own.
    static FileLock TryAcquireOpen(int fd, Mode mode = Mode::Exclusive);
    // Waits up to `timeout` for the lock (polling); not Held() when it was still taken then.
    static FileLock Acquire(const std::filesystem::path &file, std::chrono::milliseconds timeout,
                            Mode mode = Mode::Exclusive);

    bool Held() const { return fd_ >= 0; }
    // Unlocks and closes; the lock file stays (removing it would race with a process about to lock it).
    void Release();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// True when some living process holds a lock on `file` (of either mode). A missing file is not held.
// Never creates the file. Raises std::system_error when it exists but cannot be opened.
bool IsFileLocked(const std::filesystem::path &file);

} // namespace tarvo::platform
