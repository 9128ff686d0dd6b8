#pragma once
// An archive or source file opened with a share mode. Linux has no share modes, so they are kept with
// open-file-description locks on two bytes far beyond any real data: every opener of this program sees the
// others' access and denials, and a second writer is refused while the first holds the file. Programs that
// do not take these locks are not stopped (the locks are advisory).
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zip/Stream.h"

namespace tarvo::zip {

enum class FileAccess { Read, ReadWrite };

struct FileShare {
    bool othersRead = true;
    bool othersWrite = true;
};

class FileStream final : public Stream {
public:
    // Opens an existing regular file, or with `create` creates it (truncating an existing one once the locks
    // are held). Raises std::system_error: the system's error, EBUSY when the share modes conflict, EISDIR for a
    // folder, kNotRegularFile (SourceFile.h) for anything else that is not a regular file.
    static std::unique_ptr<FileStream> Open(const std::filesystem::path &path, FileAccess access, FileShare share,
                                            bool create = false);
    // Opens a regular file for reading with the share mode and returns its descriptor (the caller closes it;
    // the locks go with it), or -errno as Open raises it.
    static int OpenForReading(const std::filesystem::path &path, FileShare share);
    // Creates a new file with a unique name "<prefix>XXXXXX" in `folder`, readable by the owner alone.
    static std::unique_ptr<FileStream> CreateTemporary(const std::filesystem::path &folder, const std::string &prefix,
                                                       std::filesystem::path &created);
    ~FileStream() override;
    FileStream(const FileStream &) = delete;
    FileStream &operator=(const FileStream &) = delete;

    size_t Read(void *buffer, size_t count) override;
    using Stream::Write;
    size_t Write(const void *buffer, size_t count) override;
    // Writes `count` bytes of the file `fd` from `offset` at the position, by copy_file_range (a reflink where
    // the file system offers one) or else by reads and writes. Returns the bytes written: fewer on a full disk
    // (errno ENOSPC, EFBIG or EDQUOT). Raises std::system_error on any other error, and EIO when `fd` ends early.
    uint64_t CopyFrom(int fd, uint64_t offset, uint64_t count);
    void Seek(uint64_t position) override { pos_ = position; }
    uint64_t Position() const override { return pos_; }
    // A file opened for writing is held with the write lock, so no other writer of this program changes it:
    // its size is asked from the system once and then followed through this stream's writes and truncations
    // (the writer asks for it around every entry). A file opened for reading is asked every time, since a
    // source may change while it is read.
    uint64_t Size() override;
    // The file's status as the system reports it now; false when it cannot be asked.
    bool Status(struct stat &st) const;
    void Truncate(uint64_t size) override;
    void Flush() override;
    // Write-behind for a file that will be flushed when it is done: as the file grows, each kWriteBehindSpan
    // of new bytes is handed to the disk at once, and the span before it is waited for. The final Flush then
    // waits for the last spans only, instead of holding its caller while all of the file reaches the disk
    // (a second and more for an archive of a gigabyte), and the waits come spread between the writes.
    void SetWriteBehind(bool on);
    static constexpr uint64_t kWriteBehindSpan = uint64_t(8) << 20;

private:
    void WriteBehind();
    FileStream(int fd, bool writer) : fd_(fd), followsSize_(writer) {}
    int fd_;
    uint64_t pos_ = 0;
    bool followsSize_;
    bool sizeKnown_ = false;
    uint64_t size_ = 0;
    bool writeBehind_ = false;
    uint64_t behindFrom_ = 0;                // the bytes from here to the end are not yet handed to the disk
    uint64_t waitFrom_ = 0, waitLength_ = 0; // the span handed over last, waited for at the next handover
};

} // namespace tarvo::zip
