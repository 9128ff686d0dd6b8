// Reuse of unchanged files: an entry copied byte for byte from the previous archive, and the record of what
// the last commit stored.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "zip/BaseArchiver.h"

namespace tarvo::zip {
namespace {

// A run of adjacent entries is copied in one go: at most this many entries, and their old local headers read
// in one span of at most about this size (the data of the run's last entry is never read for it).
constexpr size_t kMaxRunEntries = 256;
constexpr uint64_t kMaxHeaderSpan = 256u << 10;

// Reads up to `bytes.size()` bytes at `offset`; the bytes are cut to what the file holds there.
void ReadAt(int fd, std::string &bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
}

} // namespace

bool TBaseArchiver::ExpectedReusedHeader(TDirItem &item, const TReuseEntry &old, uint64_t offset,
                                         std::string &expected) {
    // The entry as this archiver would write it now for a source of the recorded size and CRC, header and all:
    // the old bytes are taken only when they are exactly that, so the new archive is what a fresh compression
    // would have made of the same file (bar the deflate stream, which the CRCs vouch for).
    const bool always = Zip64Mode == TZip64Mode::z64Always;
    const uint64_t size = static_cast<uint64_t>(old.state.size);
    try {
        NameForm form = NameForm::Utf8;
        const std::string name = PrepareStoredName(item, form);
        item.zip64 = false;
        TLocalHead head = BeginLocalHead(item, form, name, true, size, offset);
        item.header.crc32 = old.crc32;
        item.SetCompressedSize(old.compressedSize, old.compressedSize >= kMax32 || always);
        item.SetUncompressedSize(size, size >= kMax32 || always);
        if (item.zip64 && Zip64Mode == TZip64Mode::z64Disabled)
            return false;
        if (size == 0)
            item.header.method = item.methodToUse = kMethodStored;
        expected = std::move(head.bytes);
        const std::string fixed = FinalLocalHeader(head, item);
        expected.replace(0, kLocalHeaderSize, fixed, 0, kLocalHeaderSize);
        if (fixed.size() > kLocalHeaderSize)
            expected.replace(kLocalHeaderSize + head.nameSize, fixed.size() - kLocalHeaderSize, fixed,
                             kLocalHeaderSize);
    } catch (const EZipException &) {
        return false;
    }
    return true;
}

TBaseArchiver::TReuseOutcome TBaseArchiver::CopyReusedRun(int first, int &count) {
    count = 0;
    TZipDirArray &directory = Directory();
    if (!reuse_)
        return TReuseOutcome::NotUsable;
    // The run: entries that follow each other here and lay one after the other in the previous archive, each
    // taken as it would be written now at its place in the new one.
    struct TCandidate {
        TDirItem asCollected;
        std::string expected;
    };
    std::vector<TCandidate> run;
    const uint64_t start = stream_->Size();
    uint64_t oldStart = 0;
    uint64_t oldEnd = 0; // where the last candidate's data ends in the previous archive
    for (int i = first; i < directory.Count() && run.size() < kMaxRunEntries; ++i) {
        TDirItem &item = directory.Ref(i);
        if (!item.modified || !ChangesData(item.operation) || item.reuseIndex < 0 || item.IsFolder())
            break;
        const TReuseEntry &old = reuse_->Entry(item.reuseIndex);
        if (run.empty())
            oldStart = old.localHeaderOffset;
        else if (old.localHeaderOffset != oldEnd || old.localHeaderOffset - oldStart > kMaxHeaderSpan)
            break;
        TCandidate candidate{item, {}};
        if (!ExpectedReusedHeader(item, old, start + (old.localHeaderOffset - oldStart), candidate.expected)) {
            item = std::move(candidate.asCollected);
            break;
        }
        oldEnd = old.localHeaderOffset + candidate.expected.size() + old.compressedSize;
        run.push_back(std::move(candidate));
    }
    // The old local headers, from one read of the span: each must be byte for byte the header expected.
    size_t usable = 0;
    if (!run.empty()) {
        const TReuseEntry &last = reuse_->Entry(directory.At(first + static_cast<int>(run.size()) - 1).reuseIndex);
        std::string span(last.localHeaderOffset - oldStart + run.back().expected.size(), '\0');
        ReadAt(reuse_->Descriptor(), span, oldStart);
        for (; usable < run.size(); ++usable) {
            const TReuseEntry &old = reuse_->Entry(directory.At(first + static_cast<int>(usable)).reuseIndex);
            const std::string &expected = run[usable].expected;
            const uint64_t at = old.localHeaderOffset - oldStart;
            if (at + expected.size() > span.size() || span.compare(at, expected.size(), expected) != 0)
                break;
        }
    }
    auto restore = [&](size_t from) {
        for (size_t k = from; k < run.size(); ++k)
            directory.Ref(first + static_cast<int>(k)) = std::move(run[k].asCollected);
    };
    if (usable == 0) {
        restore(0);
        directory.Ref(first).reuseIndex = -1; // compressed, also when the commit tries the entry again
        return TReuseOutcome::NotUsable;
    }
    restore(usable);
    run.resize(usable);

    const TReuseEntry &last = reuse_->Entry(directory.At(first + static_cast<int>(usable) - 1).reuseIndex);
    stream_->Seek(start);
    try {
        if (!CopyData(reuse_->Descriptor(), oldStart,
                      last.localHeaderOffset + run.back().expected.size() + last.compressedSize - oldStart))
            return TReuseOutcome::Stopped;
    } catch (const std::system_error &) {
        // The previous archive could not be read to the end of the run: its first file is compressed instead,
        // the others are tried again from there.
        stream_->Truncate(start);
        stream_->Seek(start);
        restore(0);
        directory.Ref(first).reuseIndex = -1;
        return TReuseOutcome::NotUsable;
    }

    for (size_t k = 0; k < usable; ++k) {
        TDirItem &item = directory.Ref(first + static_cast<int>(k));
        const TReuseEntry &old = reuse_->Entry(item.reuseIndex);
        item.dataCrc32 = old.dataCrc32;
        item.copied = true;
        item.recordable = true;
        ++copiedFiles_;
    }
    count = static_cast<int>(usable);
    // The events of each file, as a compression would give them.
    for (size_t k = 0; k < usable; ++k) {
        const TDirItem &item = directory.At(first + static_cast<int>(k));
        const TZipProcessOperation operation = item.operation;
        const std::string &eventName = operation == TZipProcessOperation::poUpdate ? item.name : item.SourcePath();
        DoFileProgress(eventName, 0.0, operation, TZipProgressPhase::ppStart, cancel_);
        if (cancel_)
            return TReuseOutcome::Stopped;
        currentDone_ = 0;
        finishedBytes_ += static_cast<uint64_t>(reuse_->Entry(item.reuseIndex).state.size);
        DoOverallProgress(OverallPercent(), operation, TZipProgressPhase::ppProcess, cancel_);
        if (cancel_)
            return TReuseOutcome::Stopped;
        DoFileProgress(eventName, 100.0, operation, TZipProgressPhase::ppEnd, cancel_);
        if (cancel_)
            return TReuseOutcome::Stopped;
    }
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
