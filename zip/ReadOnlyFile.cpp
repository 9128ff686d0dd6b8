#include "zip/ReadOnlyFile.h"

#include "zip/SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::zip {
namespace {

// Direct reads need the buffer, the file offset and the length aligned to the device's logical block; 4 KiB
// covers every block size in use.
constexpr size_t kAlignment = 4096;
constexpr size_t kDirectBlock = (size_t(1) << 20) + kAlignment; // a 1 MiB window at any offset in one read

[[noreturn]] void ThrowSystem(const char *what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void ReadOnlyFile::AlignedFree::operator()(char *p) const {
    std::free(p);
}

bool ReadOnlyFile::Open(const std::filesystem::path &path, bool fromDisk) {
    // The archive named, not a file a link leads to, and only a regular file: a FIFO would hold the open.
    fd_ = fromDisk ? OpenRegularFile(path.string(), O_RDONLY | O_NOFOLLOW | O_DIRECT) : -1;
    direct_ = fd_ >= 0;
    if (fd_ < 0) // also where the file system refuses direct reads
        fd_ = OpenRegularFile(path.string(), O_RDONLY | O_NOFOLLOW);
    if (fd_ < 0) {
        errno = fd_ == -kNotRegularFile ? EINVAL : -fd_;
        fd_ = -1;
        return false;
    }
    if (fromDisk && !direct_)
        EmptyCache();
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

platform::FileIdentity ReadOnlyFile::Identity() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        ThrowSystem("fstat");
    return platform::IdentityFrom(info);
}

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::Another() const {
    auto other = std::make_unique<ReadOnlyFile>();
    other->fd_ = ::dup(fd_);
    if (other->fd_ < 0)
        return nullptr;
    other->direct_ = direct_;
    return other;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

size_t ReadOnlyFile::Read(void *buffer, size_t count) {
    return direct_ ? ReadDirect(static_cast<char *>(buffer), count) : ReadCached(static_cast<char *>(buffer), count);
}

size_t ReadOnlyFile::ReadCached(char *buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, buffer + done, count - done, static_cast<off_t>(pos_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ThrowSystem("read");
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        pos_ += static_cast<uint64_t>(n);
    }
    return done;
}

// An aligned request (the check's windows) is read straight into the caller's buffer; any other reads the
// aligned blocks around the wanted bytes into the reader's own buffer and copies those out.
size_t ReadOnlyFile::ReadDirect(char *buffer, size_t count) {
    const bool aligned =
        reinterpret_cast<uintptr_t>(buffer) % kAlignment == 0 && pos_ % kAlignment == 0 && count % kAlignment == 0;
    if (!aligned && !block_) {
        block_.reset(static_cast<char *>(std::aligned_alloc(kAlignment, kDirectBlock)));
        if (!block_)
            throw std::bad_alloc();
    }
    size_t done = 0;
    while (done < count) {
        const uint64_t start = pos_ & ~uint64_t(kAlignment - 1);
        const size_t skip = static_cast<size_t>(pos_ - start);
        char *target = aligned ? buffer + done : block_.get();
        const size_t want =
            aligned ? count - done : std::min(kDirectBlock, (skip + count - done + kAlignment - 1) & ~(kAlignment - 1));
        ssize_t n = ::pread(fd_, target, want, static_cast<off_t>(start));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EINVAL && done == 0) {
            // The file system takes the open but not the read: read through the cache, dropped first.
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT);
            direct_ = false;
            EmptyCache();
            return ReadCached(buffer, count);
        }
        if (n < 0)
            ThrowSystem("read");
        if (static_cast<size_t>(n) <= skip)
            break; // the end of the file
        const size_t take = std::min(static_cast<size_t>(n) - skip, count - done);
        if (!aligned)
            std::memcpy(buffer + done, block_.get() + skip, take);
        done += take;
        pos_ += take;
        if (aligned && n % kAlignment != 0)
            break; // a read that ends inside a block ends at the end of the file
    }
    return done;
}

uint64_t ReadOnlyFile::Size() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowSystem("stat");
    return static_cast<uint64_t>(st.st_size);
}

void ReadOnlyFile::Truncate(uint64_t) {
    throw std::system_error(EBADF, std::generic_category(), "truncate");
}

// Writes back what is still dirty (dropping skips dirty pages) and drops the cached pages, so that reads through
// the cache come from the disk.
void ReadOnlyFile::EmptyCache() {
    ::fdatasync(fd_); // allowed on a read-only descriptor; a failure only means the cache is read
    DropCachedPages();
}

void ReadOnlyFile::DropPagesRead() {
    if (!direct_)
        DropCachedPages();
}

void ReadOnlyFile::DropCachedPages() {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
}

} // namespace tarvo::zip
