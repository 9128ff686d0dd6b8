#include "zip/FileStream.h"

#include "zip/SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tarvo::zip {
namespace {

// Lock bytes: a write lock on kWriteByte is "has write access", a read lock there "denies writing"; a read
// lock on kReadByte is "has read access", a write lock there "denies reading". Conflicting locks are exactly
// the conflicting share modes.
constexpr off_t kWriteByte = 0x7FFFFFFFFFFF0000;
constexpr off_t kReadByte = kWriteByte + 1;

bool Lock(int fd, off_t at, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

[[noreturn]] void Fail(int error, const std::string &what) {
    throw std::system_error(error, std::generic_category(), what);
}

// Opens and takes the share-mode locks; returns the descriptor or -errno (EBUSY for a share conflict).
int OpenLocked(const std::filesystem::path &path, FileAccess access, FileShare share, bool create) {
    bool writing = access == FileAccess::ReadWrite;
    const int flags = (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    // A file this program creates holds backed-up data: its owner alone may read it, whatever the umask. An
    // existing file keeps the mode it has.
    int fd = create ? ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600) : -1;
    if (fd >= 0) {
        ::fchmod(fd, 0600);
    } else if (!create || errno == EEXIST) {
        // Only a regular file is read or written as one: a FIFO or a device in its place is refused at once.
        fd = OpenRegularFile(path.string(), writing ? O_RDWR : O_RDONLY);
        if (fd < 0)
            return fd;
    }
    if (fd < 0)
        return -errno;
    bool locked = true;
    if (writing)
        locked = Lock(fd, kWriteByte, F_WRLCK);
    else if (!share.othersWrite)
        locked = Lock(fd, kWriteByte, F_RDLCK);
    if (locked) {
        if (!share.othersRead && writing)
            locked = Lock(fd, kReadByte, F_WRLCK);
        else
            locked = Lock(fd, kReadByte, F_RDLCK); // a read-only opener cannot deny reading to others
    }
    if (!locked) {
        int error = errno;
        ::close(fd);
        return -((error == EAGAIN || error == EACCES) ? EBUSY : error);
    }
    if (create && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        return -error;
    }
    return fd;
}

} // namespace

std::unique_ptr<FileStream> FileStream::Open(const std::filesystem::path &path, FileAccess access, FileShare share,
                                             bool create) {
    int fd = OpenLocked(path, access, share, create);
    if (fd < 0)
        Fail(-fd, path.string());
    return std::unique_ptr<FileStream>(new FileStream(fd, access == FileAccess::ReadWrite));
}

int FileStream::OpenForReading(const std::filesystem::path &path, FileShare share) {
    return OpenLocked(path, FileAccess::Read, share, false);
}

std::unique_ptr<FileStream> FileStream::CreateTemporary(const std::filesystem::path &folder, const std::string &prefix,
                                                        std::filesystem::path &created) {
    std::string name = (folder / (prefix + "XXXXXX")).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(errno, name);
    ::fchmod(fd, 0600);
    created = name;
    return std::unique_ptr<FileStream>(new FileStream(fd, true));
}

FileStream::~FileStream() {
    ::close(fd_);
}

size_t FileStream::Read(void *buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, static_cast<char *>(buffer) + done, count - done, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "read");
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        pos_ += static_cast<uint64_t>(n);
    }
    return done;
}

size_t FileStream::Write(const void *buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(fd_, static_cast<const char *>(buffer) + done, count - done, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                break;
            Fail(errno, "write");
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        pos_ += static_cast<uint64_t>(n);
        size_ = std::max(size_, pos_);
    }
    WriteBehind();
    return done;
}

void FileStream::SetWriteBehind(bool on) {
    writeBehind_ = on;
    behindFrom_ = size_;
    waitFrom_ = waitLength_ = 0;
}

void FileStream::WriteBehind() {
    if (!writeBehind_ || size_ < behindFrom_ + kWriteBehindSpan)
        return;
    // Failures are left to the final Flush, which reports them.
    ::sync_file_range(fd_, static_cast<off_t>(behindFrom_), static_cast<off_t>(size_ - behindFrom_),
                      SYNC_FILE_RANGE_WRITE);
    if (waitLength_ > 0)
        ::sync_file_range(fd_, static_cast<off_t>(waitFrom_), static_cast<off_t>(waitLength_),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    waitFrom_ = behindFrom_;
    waitLength_ = size_ - behindFrom_;
    behindFrom_ = size_;
}

uint64_t FileStream::CopyFrom(int fd, uint64_t offset, uint64_t count) {
    uint64_t done = 0;
    bool byRanges = true;
    std::vector<char> buffer;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(count - done, uint64_t(1) << 30));
        ssize_t n = -1;
        if (byRanges) {
            loff_t from = static_cast<loff_t>(offset + done);
            loff_t to = static_cast<loff_t>(pos_);
            n = ::copy_file_range(fd, &from, fd_, &to, want, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF || errno == EPERM)) {
                byRanges = false; // not between these two files: plain reads and writes
                continue;
            }
        } else {
            buffer.resize(static_cast<size_t>(std::min<uint64_t>(count, uint64_t(1) << 20)));
            n = ::pread(fd, buffer.data(), std::min(want, buffer.size()), static_cast<off_t>(offset + done));
            if (n > 0) {
                const size_t read = static_cast<size_t>(n);
                const size_t written = Write(buffer.data(), read);
                done += written;
                if (written < read)
                    return done;
                continue;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
                return done;
            Fail(errno, "copy");
        }
        if (n == 0)
            Fail(EIO, "copy"); // the file ends before the span
        done += static_cast<uint64_t>(n);
        pos_ += static_cast<uint64_t>(n);
        size_ = std::max(size_, pos_);
        WriteBehind();
    }
    return done;
}

uint64_t FileStream::Size() {
    if (sizeKnown_)
        return size_;
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        Fail(errno, "stat");
    if (!followsSize_)
        return static_cast<uint64_t>(st.st_size);
    // Writes before the first ask have moved size_ up to the end of what they wrote.
    size_ = std::max(size_, static_cast<uint64_t>(st.st_size));
    sizeKnown_ = true;
    return size_;
}

bool FileStream::Status(struct stat &st) const {
    return ::fstat(fd_, &st) == 0;
}

void FileStream::Truncate(uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        sizeKnown_ = false;
        Fail(errno, "truncate");
    }
    size_ = size;
    sizeKnown_ = followsSize_;
    behindFrom_ = std::min(behindFrom_, size);
    if (waitFrom_ >= size)
        waitFrom_ = waitLength_ = 0;
}

void FileStream::Flush() {
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        Fail(errno, "flush");
}

} // namespace tarvo::zip
