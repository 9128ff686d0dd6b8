#pragma once
// What the archiver reads as a file: only regular files, opened without blocking (a FIFO or a device put where
// a file was expected would hold the open, or every read, for ever), and only the very file the collection saw
// (a link swapped in between the listing and the read is refused). A file's state taken before and after its
// read tells whether it changed meanwhile, so a torn copy is never taken for a good one.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/RegularFile.h"

namespace tarvo::zip {

// Errors of a source's opening besides the system's own, in errno form: something that is not a regular file
// (a FIFO, a socket, a device), and a file that is not the one the collection saw. Neither is returned by
// open(2) for a local file.
inline constexpr int kNotRegularFile = EMEDIUMTYPE;
inline constexpr int kReplacedSinceListed = ESTALE;

// A file changed while it was read is read again, this many reads in all; the last read is then stored and
// the file named as changed.
inline constexpr int kMaxSourceReads = 3;

// Opens `path` with `flags` (O_RDONLY or O_RDWR, plus such as O_NOFOLLOW or O_DIRECT) without waiting on it,
// and keeps the descriptor only when it is a regular file; returns it in blocking mode, or -errno (EISDIR for
// a folder, kNotRegularFile for anything else that is not a regular file).
int OpenRegularFile(const std::string &path, int flags = O_RDONLY);

// Whether an opened file is the one the collection saw (`device` and `inode` 0: nothing to compare).
bool IsCollectedFile(const struct stat &opened, uint64_t device, uint64_t inode);

// The kind of a file that is not read as one, in the log's words ("FIFO", "socket", ...).
std::string DescribeFileKind(mode_t mode);
// The log's reason for a source that could not be opened, for the program's own errors above; empty for the
// system's errors (their message says enough).
std::string DescribeSourceProblem(int error);

// Seams through which a test makes a race certain; each, when set, is called on the thread that does the work.
// Set before a commit starts and cleared after it ends.
struct SourceReadSeams {
    std::function<void(const std::string &path)> beforeOpen;                  // a source about to be opened
    std::function<void(const std::string &path, uint64_t offset)> beforeRead; // a block about to be read
    std::function<void(const std::string &folder)> afterListing; // a folder listed, items not yet looked at
};
SourceReadSeams &TestSeams();

} // namespace tarvo::zip
