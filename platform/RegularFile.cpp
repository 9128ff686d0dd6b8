/*
 * Reads a named file only when it proves to be a regular file within a size bound, and records
 * which file and version was read. ReadRegularFile opens with O_NOFOLLOW and O_NONBLOCK, so a
 * symbolic link fails at open and a FIFO or device cannot stall it, then checks kind and size with
 * fstat on the open descriptor rather than on the name. IdentityFrom turns a stat result into a
 * FileIdentity, and IdentityOf uses lstat so a link is described as itself. Refusals raise
 * RefusedFile with a Portuguese reason, and I/O failures raise std::system_error.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::platform {
namespace {

// Only used for files that failed S_ISREG; any mode not matched here falls to the generic wording.
const char *KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "uma pasta";
    if (S_ISFIFO(mode))
        return "um FIFO (pipe nomeado)";
    if (S_ISSOCK(mode))
        return "um socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "um dispositivo";
    return "um arquivo especial";
}

// Closes the descriptor when the scope ends, so every throw in ReadRegularFile still closes the
// file; copying is deleted so it is closed once, and a failed open (negative fd) is never closed.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Whole mebibytes, rounded down: 1,572,864 bytes gives "1 MiB".
std::string MiB(uint64_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

} // namespace

FileIdentity IdentityFrom(const struct stat &info) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(info.st_dev);
    id.inode = static_cast<uint64_t>(info.st_ino);
    id.size = static_cast<int64_t>(info.st_size);
    // Seconds scaled to nanoseconds plus the nanosecond part: 2 s and 500 ns give 2,000,000,500.
    id.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    id.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return id;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path &file) {
    struct stat info {};
    // lstat, not stat: a link in the file's place yields the link's own identity.
    if (::lstat(file.c_str(), &info) != 0)
        return std::nullopt;
    return IdentityFrom(info);
}

std::string ReadRegularFile(const std::filesystem::path &file, uint64_t maxBytes, FileIdentity *identity) {
    const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // With O_NOFOLLOW, ELOOP means the last component of the path is a symbolic link.
        if (errno == ELOOP)
            throw RefusedFile("é um link simbólico; o programa não segue links no lugar dos seus arquivos");
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    }
    struct stat info {};
    // Checked on the descriptor, so what is checked is what gets read even if the name is replaced
    // after the open.
    if (::fstat(fd.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    if (!S_ISREG(info.st_mode))
        throw RefusedFile(std::string("não é um arquivo comum (é ") + KindOf(info.st_mode) + "); não foi lido");
    const auto tooBig = [&] {
        return RefusedFile("tem mais que " + MiB(maxBytes) + ", o limite deste arquivo; não foi lido");
    };
    // An early refusal by the size seen now; the loop checks again because the file can grow while
    // it is read.
    if (static_cast<uint64_t>(info.st_size) > maxBytes)
        throw tooBig();
    // Back to blocking reads: a regular file never blocks, and the flag would only confuse a network mount.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        }
        if (n == 0)
            break;
        // Catches growth past the bound during the read, before the buffer is appended.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes)
            throw tooBig();
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (identity) {
        // A second fstat after reading, so the identity describes the file as it stood when
        // reading ended.
        if (::fstat(fd.get(), &info) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
        *identity = IdentityFrom(info);
    }
    return bytes;
}

} // namespace tarvo::platform
