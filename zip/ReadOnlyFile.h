#pragma once
// An archive file opened for reading only, by the check. With `fromDisk` its reads bypass the page cache
// (O_DIRECT) where the file system allows it: the blocks come from the device into a buffer of the reader's own,
// so a just-written archive is read back from the disk, and the kernel neither fills its cache with pages
// nobody will read again nor copies out of them (that copy was most of a check's system time). Where direct
// reads are refused, the file's pages are written back and dropped from the cache before reading instead.
#include "platform/RegularFile.h"
#include "zip/Stream.h"

#include <filesystem>
#include <memory>

namespace tarvo::zip {

class ReadOnlyFile final : public Stream {
public:
    // Opens the file; false with errno set when it cannot be opened, is a symbolic link (ELOOP) or is not a
    // regular file (EISDIR for a folder, EINVAL for a FIFO, socket or device, refused without waiting).
    bool Open(const std::filesystem::path &path, bool fromDisk);
    // Another reader of the same open file, with a position and a buffer of its own.
    std::unique_ptr<ReadOnlyFile> Another() const;
    ~ReadOnlyFile() override;

    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    size_t Read(void *buffer, size_t count) override;
    size_t Write(const void *, size_t) override { return 0; }
    using Stream::Write;
    void Seek(uint64_t position) override { pos_ = position; }
    uint64_t Position() const override { return pos_; }
    uint64_t Size() override;
    // The open file's identity (which file, at which version); throws std::system_error when it cannot be had.
    platform::FileIdentity Identity() const;
    void Truncate(uint64_t) override;

    // Drops the pages that reading through the cache put there, so a check leaves no archive behind in it.
    // Direct reads put none there (the writer's own pages stay as they would without a check).
    void DropPagesRead();

private:
    struct AlignedFree {
        void operator()(char *p) const;
    };

    void EmptyCache();
    void DropCachedPages();
    size_t ReadDirect(char *buffer, size_t count);
    size_t ReadCached(char *buffer, size_t count);

    int fd_ = -1;
    bool direct_ = false;
    uint64_t pos_ = 0;
    std::unique_ptr<char, AlignedFree> block_; // direct reads land here, aligned as the device wants
};

} // namespace tarvo::zip
