// Reuse of unchanged files: an entry copied byte for byte from the previous archive, and the record of what
// the last commit stored.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "zip/BaseArchiver.h"

namespace tarvo::zip {
namespace {

bool ReadAllAt(int fd, std::string &bytes, uint64_t offset) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TBaseArchiver::TReuseOutcome TBaseArchiver::CopyReusedEntry(int index) {
    TDirItem &item = Directory().Ref(index);
    if (!reuse_ || item.reuseIndex < 0 || item.IsFolder())
        return TReuseOutcome::NotUsable;
    const TReuseEntry &old = reuse_->Entry(item.reuseIndex);
    const TDirItem asCollected = item;
    auto notUsable = [&] {
        item = asCollected;
        item.reuseIndex = -1; // compressed, also when the commit tries the entry again
        return TReuseOutcome::NotUsable;
    };
    const TZipProcessOperation operation = item.operation;
    const std::string eventName = operation == TZipProcessOperation::poUpdate ? item.name : item.SourcePath();
    DoFileProgress(eventName, 0.0, operation, TZipProgressPhase::ppStart, cancel_);
    if (cancel_)
        return TReuseOutcome::Stopped;

    // The entry as this archiver would write it now for a source of the recorded size and CRC, header and all:
    // the old bytes are taken only when they are exactly that, so the new archive is what a fresh compression
    // would have made of the same file (bar the deflate stream, which the CRCs vouch for).
    const bool always = Zip64Mode == TZip64Mode::z64Always;
    const uint64_t size = static_cast<uint64_t>(old.state.size);
    const uint64_t offset = stream_->Size();
    std::string expected;
    try {
        NameForm form = NameForm::Utf8;
        const std::string name = PrepareStoredName(item, form);
        item.zip64 = false;
        TLocalHead head = BeginLocalHead(item, form, name, true, size, offset);
        item.header.crc32 = old.crc32;
        item.SetCompressedSize(old.compressedSize, old.compressedSize >= kMax32 || always);
        item.SetUncompressedSize(size, size >= kMax32 || always);
        if (item.zip64 && Zip64Mode == TZip64Mode::z64Disabled)
            return notUsable();
        if (size == 0)
            item.header.method = item.methodToUse = kMethodStored;
        expected = head.bytes;
        const std::string fixed = FinalLocalHeader(head, item);
        expected.replace(0, kLocalHeaderSize, fixed, 0, kLocalHeaderSize);
        if (fixed.size() > kLocalHeaderSize)
            expected.replace(kLocalHeaderSize + head.nameSize, fixed.size() - kLocalHeaderSize, fixed,
                             kLocalHeaderSize);
    } catch (const EZipException &) {
        return notUsable();
    }
    std::string found(expected.size(), '\0');
    if (!ReadAllAt(reuse_->Descriptor(), found, old.localHeaderOffset) || found != expected)
        return notUsable();

    stream_->Seek(offset);
    try {
        if (!CopyData(reuse_->Descriptor(), old.localHeaderOffset, expected.size() + old.compressedSize))
            return TReuseOutcome::Stopped;
    } catch (const std::system_error &) {
        // The previous archive could not be read to the end of the entry: the file is compressed instead.
        stream_->Truncate(offset);
        stream_->Seek(offset);
        return notUsable();
    }
    item.dataCrc32 = old.dataCrc32;
    item.copied = true;
    item.recordable = true;
    ++copiedFiles_;
    currentDone_ = 0;
    finishedBytes_ += size;
    DoOverallProgress(OverallPercent(), operation, TZipProgressPhase::ppProcess, cancel_);
    if (cancel_)
        return TReuseOutcome::Stopped;
    DoFileProgress(eventName, 100.0, operation, TZipProgressPhase::ppEnd, cancel_);
    return TReuseOutcome::Copied;
}

std::vector<TCopiedEntry> TBaseArchiver::CopiedEntries() const {
    std::vector<TCopiedEntry> copied;
    if (!dir_)
        return copied;
    const TZipDirArray &directory = Directory();
    for (int i = 0; i < directory.Count(); ++i) {
        const TDirItem &item = directory.At(i);
        if (item.modified && item.copied)
            copied.push_back({item.LocalHeaderOffset(), item.dataCrc32});
    }
    std::sort(copied.begin(), copied.end(),
              [](const TCopiedEntry &a, const TCopiedEntry &b) { return a.localHeaderOffset < b.localHeaderOffset; });
    return copied;
}

TReuseRecord TBaseArchiver::ReuseRecordOfCommit(const std::string &key) const {
    TReuseRecord record;
    record.key = key;
    record.generation = reuseGeneration_;
    if (!dir_)
        return record;
    const int64_t settled = commitStartNs_ - ReuseSettleNs;
    const TZipDirArray &directory = Directory();
    record.entries.reserve(static_cast<size_t>(directory.Count())); // not twice that while it grows
    for (int i = 0; i < directory.Count(); ++i) {
        const TDirItem &item = directory.At(i);
        if (!item.modified || !item.recordable || item.IsFolder() || item.sourceInode == 0 ||
            item.sourceChangedNs >= settled || item.sourceModifiedNs >= settled)
            continue;
        TReuseEntry entry;
        entry.name = item.name;
        const std::string source = item.SourcePath();
        if (source.size() != item.name.size() + 1 || source.compare(1, std::string::npos, item.name) != 0 ||
            source[0] != '/')
            entry.source = source;
        entry.state.device = item.sourceDevice;
        entry.state.inode = item.sourceInode;
        entry.state.size = static_cast<int64_t>(item.UncompressedSize());
        entry.state.modifiedNs = item.sourceModifiedNs;
        entry.state.changedNs = item.sourceChangedNs;
        entry.crc32 = item.header.crc32;
        entry.localHeaderOffset = item.LocalHeaderOffset();
        entry.compressedSize = item.CompressedSize();
        entry.dataCrc32 = item.dataCrc32;
        record.entries.push_back(std::move(entry));
    }
    return record;
}

} // namespace tarvo::zip
