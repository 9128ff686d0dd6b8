// The update transaction: a commit writes the new and replaced entries in place at the end of the archive
// and a new central directory; a cancel, an abort or an error puts the archive back byte for byte.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <time.h>

#include "zip/BaseArchiver.h"
#include "zip/CommitJournal.h"

namespace tarvo::zip {
namespace {

constexpr size_t kCopyChunk = 1 << 20;
// Old directories up to this size are kept in memory during a commit, so that a rollback writes back exactly
// the bytes that were there; larger ones are rewritten from the directory read.
constexpr uint64_t kMaxKeptDirectory = 32u << 20;

// Copies `size` bytes from `from` at its position to `to` at its position; false on a short write.
void CopyBytes(Stream &from, Stream &to, uint64_t size) {
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)));
    while (size > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
        if (from.Read(buffer.data(), n) != n)
            throw std::system_error(EIO, std::generic_category(), "read");
        if (to.Write(buffer.data(), n) != n)
            throw std::system_error(ENOSPC, std::generic_category(), "write");
        size -= n;
    }
}

} // namespace

bool ChangesData(TZipProcessOperation op) {
    return op != TZipProcessOperation::poRename && op != TZipProcessOperation::poChangeAttr &&
           op != TZipProcessOperation::poChangeComment;
}

double TBaseArchiver::OverallPercent() const {
    if (totalBytes_ == 0)
        return 50.0;
    return static_cast<double>(finishedBytes_ + currentDone_) / static_cast<double>(totalBytes_) * 100.0;
}

bool TBaseArchiver::WriteData(const void *data, size_t size) {
    return WriteOrAskDiskFull([&] { return stream_->Write(data, size) == size; });
}

bool TBaseArchiver::CopyData(int fd, uint64_t offset, uint64_t size) {
    return WriteOrAskDiskFull([&] { return stream_->CopyFrom(fd, offset, size) == size; });
}

bool TBaseArchiver::WriteOrAskDiskFull(const std::function<bool()> &write) {
    const uint64_t at = stream_->Position();
    for (;;) {
        if (write())
            return true;
        const int reason = errno; // the short write's ENOSPC, EFBIG or EDQUOT
        bool cancel = false;
        DoDiskFull(0, FileName, cancel);
        if (cancel) {
            cancel_ = true;
            lastCommit_ = ZipCommitResult::crWriteFailed;
            lastWriteError_ = std::generic_category().message(reason);
            return false;
        }
        stream_->Seek(at);
    }
}

void TBaseArchiver::CommitUpdate() {
    if (updateDepth_ <= 0)
        return;
    updateDepth_ = 0;
    lastCommit_ = ZipCommitResult::crNone;
    lastWriteError_.clear();
    TZipDirArray &current = dir_->Directory();
    TZipDirArray &old = dir_->RollbackDirectory();

    cancel_ = false;
    action_ = TZipAction::faIgnore;
    finishedBytes_ = currentDone_ = currentSize_ = 0;
    totalBytes_ = 0;
    commitFiles_ = 0;
    copiedFiles_ = 0;
    {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        commitStartNs_ = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    TZipProcessOperation operation = TZipProcessOperation::poDelete;
    bool anyModified = false;
    for (int i = 0; i < current.Count(); ++i) {
        TDirItem &item = current.Ref(i);
        if (!item.modified)
            continue;
        item.copied = item.recordable = false;
        totalBytes_ += item.UncompressedSize();
        ++commitFiles_;
        if (!anyModified)
            operation = item.operation;
        anyModified = true;
    }

    DoOverallProgress(0.0, operation, TZipProgressPhase::ppStart, cancel_);
    if (cancel_) {
        current.AssignFrom(old);
        lastCommit_ = ZipCommitResult::crCancelled;
        return;
    }

    // The write start: the lowest offset among the old entries that this commit replaces or drops. The
    // directory's order need not be the order of the entries in the file, so every old entry is looked at;
    // an old entry that stays but lies at or after the write start is copied from the saved tail.
    const uint64_t appendStart = old.Count() == 0 ? dir_->PrefixSize() : dir_->DirectoryOffset();
    uint64_t lowest = UINT64_MAX;
    for (int j = 0; j < old.Count(); ++j) {
        const bool same = j < current.Count() && old.At(j).name == current.At(j).name && !current.At(j).modified;
        if (!same || old.At(j).LocalHeaderOffset() >= appendStart)
            lowest = std::min(lowest, std::min(old.At(j).LocalHeaderOffset(), appendStart));
    }
    const bool replacing = lowest != UINT64_MAX;
    lastCommitAppended_ = !replacing;

    oldEndState_ = dir_->EndState();
    haveOldDirectoryBytes_ = false;
    oldDirectoryBytes_.clear();
    const bool journalBefore = journalPending_; // a new archive's own journal stays whatever happens here
    try {
        const uint64_t oldSize = stream_->Size();
        if (replacing) {
            writeStart_ = std::min(lowest, oldSize);
            // The journal names the saved tail before the tail exists: a commit killed while it creates or
            // fills the copy leaves a journal by which the next open removes it (the archive is untouched
            // until the copy is whole and, with FlushBuffers, on the disk).
            const std::string tailName = NewSavedTailName(archivePath_);
            BeginJournal(oldSize, tailName);
            tailPath_ = archivePath_.parent_path() / tailName;
            CreateTail();
            SaveTail();
        } else {
            writeStart_ = std::min(appendStart, oldSize);
            if (oldSize - writeStart_ <= kMaxKeptDirectory) {
                oldDirectoryBytes_ = stream_->ReadAt(writeStart_, static_cast<size_t>(oldSize - writeStart_));
                haveOldDirectoryBytes_ = true;
            }
            BeginJournal(oldSize, {});
        }
    } catch (...) {
        // Nothing of the archive has changed yet.
        if (!journalBefore)
            FinishJournal();
        DropTail();
        current.AssignFrom(old);
        throw;
    }
    // An entry that keeps its name, its position and its bytes before the write start is left where it is.
    auto staysInPlace = [&](int i) {
        return i < old.Count() && !current.At(i).modified && old.At(i).name == current.At(i).name &&
               old.At(i).LocalHeaderOffset() < writeStart_;
    };
    int k = 0;
    while (k < current.Count() && staysInPlace(k))
        ++k;

    struct PipelineEnd {
        std::unique_ptr<DeflatePipeline> &pipeline;
        ~PipelineEnd() { pipeline.reset(); }
    } pipelineEnd{pipeline_};
    try {
        StartPipeline(k);
        stream_->Truncate(writeStart_);
        stream_->Seek(writeStart_);
        // The commit ends by flushing the archive: its bytes go to the disk while it is written, so that flush
        // does not hold the caller (and a window waiting on it) for the whole archive at once.
        stream_->SetWriteBehind(Options.FlushBuffers);
        int i = k;
        while (i < current.Count() && !cancel_) {
            if (staysInPlace(i)) {
                ++i;
                continue;
            }
            if (current.At(i).reuseIndex >= 0 && current.At(i).modified && ChangesData(current.At(i).operation)) {
                int copied = 0;
                if (CopyReusedRun(i, copied) == TReuseOutcome::Stopped)
                    break;
                i += copied;
                if (copied > 0)
                    continue;
                // Its old bytes cannot serve: the file is compressed.
            }
            bool stored = false;
            do {
                action_ = TZipAction::faIgnore;
                const TDirItem &item = current.At(i);
                if (item.modified && ChangesData(item.operation)) {
                    stored = StoreEntry(i);
                } else {
                    CopyEntry(i);
                    stored = true;
                }
            } while (!stored && action_ == TZipAction::faRetry && !cancel_);
            if (action_ == TZipAction::faAbort || cancel_)
                break;
            if (stored) {
                ++i;
            } else if (current.At(i).operation == TZipProcessOperation::poAdd) {
                current.Delete(i);
                if (i < pipelineNext_)
                    --pipelineNext_; // the entries not yet handed to the pipeline moved up by one
            } else {
                CopyEntry(i);
                ++i;
            }
        }
        bool stopped = cancel_ || action_ == TZipAction::faAbort;
        if (!stopped) {
            dir_->WriteDirectory();
            // The saved tail stays until the final event has passed: a cancel given there still needs it.
            DoOverallProgress(100.0, operation, TZipProgressPhase::ppEnd, cancel_);
        }
        if (cancel_ || action_ == TZipAction::faAbort) {
            if (lastCommit_ != ZipCommitResult::crWriteFailed)
                lastCommit_ = cancel_ ? ZipCommitResult::crCancelled : ZipCommitResult::crAborted;
            RollbackUpdate();
            return;
        }
        // The new end record reaches the disk before the journal and the saved tail go.
        stream_->SetWriteBehind(false);
        if (Options.FlushBuffers)
            stream_->Flush();
        FinishJournal();
        DropTail();
        lastCommit_ = ZipCommitResult::crCommitted;
    } catch (...) {
        try {
            RollbackUpdate();
        } catch (...) {
            // The first error is the one the caller must see.
        }
        throw;
    }
    oldDirectoryBytes_.clear();
    oldDirectoryBytes_.shrink_to_fit();
}

namespace {

// Entries handed to the compressing threads ahead of the one being stored. The threads read ahead within a
// byte limit anyway; the window keeps the queue of paths from growing with the number of entries.
constexpr uint64_t kPipelineWindow = 2048;

// An entry copied from the previous archive is not read: only when its old bytes cannot serve is it compressed,
// then on the caller's thread.
bool GoesThroughPipeline(const TDirItem &item) {
    return item.modified && ChangesData(item.operation) && !item.IsFolder() && item.reuseIndex < 0;
}

} // namespace

void TBaseArchiver::StartPipeline(int firstIndex) {
    pipeline_.reset();
    lastBegunKey_ = 0;
    pipelineKey_ = 0;
    pipelineNext_ = firstIndex;
    if (CompressionThreads == 1)
        return;
    const TZipDirArray &current = dir_->Directory();
    bool any = false;
    for (int i = firstIndex; i < current.Count() && !any; ++i)
        any = GoesThroughPipeline(current.At(i));
    if (!any)
        return;
    DeflatePipelineSettings settings;
    settings.workers = CompressionThreads;
    settings.maxBytesInFlight = 4u << 20; // with the directory of 100,000 files, under 64 MiB
    FileShare share{true, true};
    switch (Options.ShareMode) {
    case TZipFileShareMode::smShareDenyNone:
        break;
    case TZipFileShareMode::smShareDenyWrite:
        share = {true, false};
        break;
    case TZipFileShareMode::smShareDenyRead:
        share = {false, true};
        break;
    default:
        share = {false, false};
        break;
    }
    settings.openSource = [share](const std::string &path) { return FileStream::OpenForReading(path, share); };
    pipeline_ = std::make_unique<DeflatePipeline>(settings);
    FeedPipeline(firstIndex);
}

void TBaseArchiver::FeedPipeline(int through) {
    TZipDirArray &current = dir_->Directory();
    while (pipelineNext_ < current.Count() &&
           (pipelineNext_ <= through || pipelineKey_ < lastBegunKey_ + kPipelineWindow)) {
        TDirItem &item = current.Ref(pipelineNext_++);
        if (!GoesThroughPipeline(item))
            continue;
        item.storeKey = ++pipelineKey_;
        pipeline_->Enqueue({item.storeKey, item.SourcePath(), item.compressionLevel, item.methodToUse == kMethodDeflate,
                            item.sourceDevice, item.sourceInode});
    }
}

void TBaseArchiver::RollbackUpdate() {
    stream_->SetWriteBehind(false);
    dir_->Directory().AssignFrom(dir_->RollbackDirectory());
    stream_->Truncate(writeStart_);
    stream_->Seek(writeStart_);
    if (tail_) {
        tail_->Seek(0);
        CopyBytes(*tail_, *stream_, tail_->Size());
        dir_->RestoreEndState(oldEndState_);
    } else if (haveOldDirectoryBytes_ && !oldDirectoryBytes_.empty()) {
        if (stream_->Write(oldDirectoryBytes_) != oldDirectoryBytes_.size())
            throw std::system_error(ENOSPC, std::generic_category(), "write");
        dir_->RestoreEndState(oldEndState_);
    } else {
        dir_->WriteDirectory();
    }
    oldDirectoryBytes_.clear();
    oldDirectoryBytes_.shrink_to_fit();
    // Until the restored bytes are on the disk, the journal (and the tail it names) must stay.
    if (Options.FlushBuffers)
        stream_->Flush();
    FinishJournal();
    DropTail();
}

void TBaseArchiver::BeginJournal(uint64_t oldSize, const std::string &tailName) {
    if (journalPending_)
        return; // a new archive: its journal removes it, whatever this commit does
    TCommitJournal journal;
    journal.oldSize = oldSize;
    journal.writeStart = writeStart_;
    journal.tailName = tailName;
    journalLock_ = WriteCommitJournal(archivePath_, journal, stream_.get(), Options.FlushBuffers);
    journalPending_ = true;
}

void TBaseArchiver::CreateTail() {
    // Held while the copy lives, so another process never takes it for a dead one's leftover.
    tailLock_ = CreateSavedTail(archivePath_, tailPath_.filename().string());
    tail_ = FileStream::Open(tailPath_, FileAccess::ReadWrite, {false, false});
}

void TBaseArchiver::SaveTail() {
    const std::filesystem::path folder = tailPath_.parent_path();
    stream_->Seek(writeStart_);
    std::vector<char> buffer(kCopyChunk);
    for (uint64_t left = stream_->Size() - writeStart_; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (stream_->Read(buffer.data(), n) != n)
            throw std::system_error(EIO, std::generic_category(), "read");
        // A full temporary folder must be named: it is not the archive's disk that needs room.
        if (tail_->Write(buffer.data(), n) != n)
            throw std::system_error(ENOSPC, std::generic_category(),
                                    "cópia temporária na pasta \"" + folder.string() + "\"");
        left -= n;
    }
    // The copy, and its name in the folder, reach the disk before the archive's first byte changes.
    if (Options.FlushBuffers) {
        tail_->Flush();
        SyncArchiveFolder(archivePath_);
    }
}

void TBaseArchiver::DropTail() {
    tail_.reset();
    if (tailLock_.Held()) { // the copy this process created, and only it
        std::error_code ignored;
        std::filesystem::remove(tailPath_, ignored);
    }
    tailLock_.Release();
    tailPath_.clear();
}

void TBaseArchiver::CopyEntry(int index) {
    TZipDirArray &current = dir_->Directory();
    const TZipDirArray &old = dir_->RollbackDirectory();
    TDirItem &item = current.Ref(index);
    // Entries before the first change keep their positions, and a replaced entry keeps its own: the previous
    // version is found at the same position, else by its exact name.
    int previous = -1;
    if (index < old.Count() && (old.At(index).name == item.name || item.operation == TZipProcessOperation::poUpdate))
        previous = index;
    if (previous < 0) {
        int found = old.Find(item.name);
        if (found >= 0 && old.At(found).name == item.name)
            previous = found;
    }
    if (previous < 0 || !tail_)
        throw Error(native::kCopyEntryNotFound);
    const TDirItem &before = old.At(previous);
    if (item.operation == TZipProcessOperation::poUpdate)
        current.Put(index, before);
    TDirItem &entry = current.Ref(index);

    uint64_t oldOffset = before.LocalHeaderOffset();
    if (oldOffset < writeStart_)
        throw Error(native::kCopyEntryNotFound);
    uint64_t inTail = oldOffset - writeStart_;
    std::string fixed = tail_->ReadAt(inTail, kLocalHeaderSize);
    ByteReader in(fixed);
    CentralHeader local = DecodeLocalHeader(in);
    if (!in.ok() || local.signature != kLocalHeaderSignature)
        throw Error(native::kCopyEntryNotFound);
    uint64_t size = kLocalHeaderSize + local.nameLength + local.extraLength + before.CompressedSize();
    if (local.flags & kFlagDataDescriptor) {
        // The descriptor follows the data: with or without its signature, with 32- or 64-bit sizes.
        std::string sig = tail_->ReadAt(inTail + size, 4);
        bool hasSignature = sig.size() == 4 && GetU32(sig.data()) == kDataDescriptorSignature;
        size += (hasSignature ? 4 : 0) + (before.zip64 ? 20 : 12);
    }
    size = std::min<uint64_t>(size, tail_->Size() - inTail);

    uint64_t newOffset = stream_->Position();
    entry.SetLocalHeaderOffset(newOffset, newOffset >= kMax32 || before.header.localHeaderOffset == kMax32);
    tail_->Seek(inTail);
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)));
    while (size > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
        if (tail_->Read(buffer.data(), n) != n)
            throw std::system_error(EIO, std::generic_category(), "read");
        if (!WriteData(buffer.data(), n))
            return;
        size -= n;
    }
}

} // namespace tarvo::zip
