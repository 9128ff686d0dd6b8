/*
 * Opens source files only when they are regular, checks that an opened file is the one collected,
 * and turns file kinds and this program's own error codes into the log's words. It also holds the
 * single set of test seams.
 */
#include "zip/SourceFile.h"

#include <unistd.h>

namespace tarvo::zip {

int OpenRegularFile(const std::string &path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -errno;
    struct stat st {};
    int error = 0;
    // The order of these checks decides the code returned: a folder gets EISDIR, anything else
    // that is not regular gets kNotRegularFile, and only a regular file gets its flags set back to
    // blocking.
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = kNotRegularFile;
    else if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) // the status flags as asked, blocking again
        error = errno;
    if (error != 0) {
        ::close(fd);
        // Errors come back negated, so any negative result is an error and any result of zero or
        // more is a descriptor.
        return -error;
    }
    return fd;
}

bool IsCollectedFile(const struct stat &opened, uint64_t device, uint64_t inode) {
    // When both device and inode are 0, nothing was recorded, so any opened file counts as the
    // collected one.
    if (device == 0 && inode == 0)
        return true;
    return static_cast<uint64_t>(opened.st_dev) == device && static_cast<uint64_t>(opened.st_ino) == inode;
}

std::string DescribeFileKind(mode_t mode) {
    if (S_ISFIFO(mode))
        return "FIFO";
    if (S_ISSOCK(mode))
        return "socket";
    if (S_ISCHR(mode))
        return "dispositivo de caracteres";
    if (S_ISBLK(mode))
        return "dispositivo de blocos";
    if (S_ISLNK(mode))
        return "link simbólico";
    if (S_ISDIR(mode))
        return "pasta";
    return "arquivo especial";
}

std::string DescribeSourceProblem(int error) {
    switch (error) {
    case kNotRegularFile:
        return "não é um arquivo comum";
    case kReplacedSinceListed:
        return "foi trocado por outro arquivo depois de listado";
    // The system's own errors get no text here.
    default:
        return {};
    }
}

SourceReadSeams &TestSeams() {
    // A function-local static: every caller shares the one instance, built on first use.
    static SourceReadSeams seams;
    return seams;
}

} // namespace tarvo::zip
