#pragma once
// The archiver component: its settings, the archive it holds open, the update transaction through which
// every change reaches the disk, the storing of entries and the events. TZipArchiver (ZipArchiver.h) is the
// ZIP form that the program uses; its header shows how.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileLock.h"
#include "zip/ArchiveCheck.h"
#include "zip/ArchiverTypes.h"
#include "zip/DeflatePipeline.h"
#include "zip/FileStream.h"
#include "zip/NameEncoding.h"
#include "zip/ReuseRecord.h"
#include "zip/ReuseSource.h"
#include "zip/SourceFile.h"
#include "zip/ZipDirManager.h"
#include "zip/ZipException.h"

namespace tarvo::zip {

// Whether the operation writes the entry's data (not only its name, attributes or comment).
bool ChangesData(TZipProcessOperation op);

class TBaseArchiver {
public:
    TBaseArchiver();
    virtual ~TBaseArchiver();
    TBaseArchiver(const TBaseArchiver &) = delete;
    TBaseArchiver &operator=(const TBaseArchiver &) = delete;

    // Settings (defaults of the component; the program overrides some of them).
    std::string Name; // component name, put in front of the archiver's error messages
    std::string FileName;
    std::string BaseDir;
    std::vector<std::string> FileMasks;
    std::vector<std::string> ExclusionMasks;
    std::vector<std::string> NoCompressionMasks;
    std::string TempDir; // kept for the setting's sake: the saved tail of a commit lies beside the archive
    TZip64Mode Zip64Mode = TZip64Mode::z64Disabled;
    bool UnicodeFilenames = true;
    TZipOptions Options;
    // Code pages of the names inside the archive (the ANSI and OEM pages of the source platform).
    platform::CodePage AnsiCodePage = platform::CodePage::Windows1252;
    platform::CodePage OemCodePage = platform::CodePage::Cp850;
    // Threads that read and compress ahead during a commit: 0 one per core; 1 compresses on the caller's thread
    // block by block. Either way the archive's bytes and every event come in the same order on the caller's
    // thread.
    unsigned CompressionThreads = 0;

    // CompressionLevel and CompressionMode set each other (clNone 0, clFastest 1, clNormal 6, clMax 9; a mode of
    // 1-3 is clFastest, 4-6 clNormal, 7-9 clMax). A mode above 9 fails with native code 5.
    TZipCompressionLevel CompressionLevel() const { return compressionLevel_; }
    void SetCompressionLevel(TZipCompressionLevel level);
    int CompressionMode() const { return compressionMode_; }
    void SetCompressionMode(int mode);

    // Events (see ArchiverTypes.h). Without a handler: the progress events leave Cancel alone; a failure is
    // put to AskUser (Abort when nobody answers); a full disk cancels.
    TZipProgressEvent OnOverallProgress;
    TZipFileProgressEvent OnFileProgress;
    TZipProcessFileFailureEvent OnProcessFileFailure;
    TZipOnDiskFullEvent OnDiskFull;
    TZipNoticeEvent OnNotice;
    // A source that kept changing while it was read (kMaxSourceReads reads, SourceFile.h): its last read is
    // stored, which may mix versions of the file, so it must not pass for a good copy. Without a handler the
    // entry is stored all the same.
    TZipNoticeEvent OnSourceChanged;
    TZipAskUser AskUser;
    // The entries and uncompressed bytes the commit under way writes, known from its first overall-progress
    // report on (0 outside a commit that changes data).
    int CommitFiles() const { return commitFiles_; }
    uint64_t CommitBytes() const { return totalBytes_; }

    // Opens FileName: a missing file is created (zoCreate); an existing one is opened for reading and writing
    // with others allowed only to read (zoReadWrite), or read-only when that is refused (zoReadOnly). Both
    // forms first roll back a commit of FileName that was cut short (CommitJournal.h), and raise
    // std::runtime_error, opening nothing, when a journal beside it is not this program's own; a new archive is
    // created readable by its owner alone and keeps a journal until its first end record is on the disk.
    void Open();
    void Open(TZipOpenMode mode);
    // Finishes a pending transaction, makes an archive that is still empty a valid empty archive, and releases
    // the file. Never fails.
    void Close();
    bool Active() const { return active_; }
    TZipOpenMode OpenMode() const { return openMode_; }

    // Update transaction: nested pairs; only the outermost EndUpdate commits. ResetUpdate leaves it unwritten.
    void BeginUpdate();
    void EndUpdate();
    void ResetUpdate() { updateDepth_ = 0; }
    int UpdateDepth() const { return updateDepth_; }
    // How the last commit ended, and for crWriteFailed the system's reason for the failed write ("No space left
    // on device"). A rollback raises no error, so a caller that must not take a rolled-back commit for a
    // written one asks here.
    ZipCommitResult LastCommitResult() const { return lastCommit_; }
    const std::string &LastWriteError() const { return lastWriteError_; }

    // A file whose modification or status-change time is less than this before the commit began is not put
    // in the reuse record: within the file system's time resolution it could change again unseen.
    int64_t ReuseSettleNs = 1000000000;
    // Reuse of unchanged files: while a source is set, an add takes each file that the source finds unchanged
    // as a copy of its entry in the previous archive (local header and data, the directory record made anew),
    // not a new read and compression; an entry whose old bytes are not exactly what this archiver would write
    // for it now is compressed as usual. nullptr ends the reuse (the source's archive is closed).
    void UseReuseSource(std::unique_ptr<TReuseSource> source) {
        reuseGeneration_ = source ? source->NextGeneration() : 0;
        reuse_ = std::move(source);
    }
    // Closes the source's archive and lets its record go (most of a run's memory with many files) once the
    // commit is over; ReuseRecordOfCommit still numbers the next record after it.
    void ReleaseReuseSource() { reuse_.reset(); }
    const TReuseSource *ReuseSource() const { return reuse_.get(); }
    // The last commit only added to the archive: every entry that was there before kept its bytes and place.
    bool LastCommitAppended() const { return lastCommitAppended_; }
    // Files the last commit copied, and their local header positions with the CRC-32 of their compressed
    // bytes (in file order), for the check after writing.
    int CopiedFiles() const { return copiedFiles_; }
    std::vector<TCopiedEntry> CopiedEntries() const;
    // The record of the files the last commit stored whole (copied or compressed from one version of their
    // source), for `key`; the archive's path and identity are the caller's to fill in once it is closed. A
    // file whose times are not clearly older than the commit is left out: it may change again within the
    // file system's time resolution without its times showing it.
    TReuseRecord ReuseRecordOfCommit(const std::string &key) const;

    // The directory of the open archive (empty when none is open).
    int Count() const;
    const TDirItem &Item(int index) const;
    int FindEntry(const std::string &storedName) const;

protected:
    // Sets the compression method from CompressionMode; the base sets none (an invalid method).
    virtual void RecomputeCompressionMethod();

    // Event dispatchers: call the handler or apply the default.
    virtual void DoOverallProgress(double progress, TZipProcessOperation operation, TZipProgressPhase phase,
                                   bool &cancel);
    virtual void DoFileProgress(const std::string &fileName, double progress, TZipProcessOperation operation,
                                TZipProgressPhase phase, bool &cancel);
    virtual void DoProcessFileFailure(const std::string &fileName, TZipProcessOperation operation, int nativeError,
                                      int errorCode, const std::string &message, TZipAction &action);
    virtual void DoDiskFull(int volumeNumber, const std::string &volumeFileName, bool &cancel);
    void DoNotice(const std::string &fileName, const std::string &message);
    void DoSourceChanged(const std::string &fileName);

    // The commit of the outermost EndUpdate, and its steps.
    void CommitUpdate();
    void RollbackUpdate();
    void CopyEntry(int index);
    bool StoreEntry(int index);
    // Copies the bytes of the entry at `first` from the reuse source (reuseIndex), and with it those of the
    // entries after it that lay right after it in the previous archive, in one copy; `count` tells how many.
    // NotUsable when the first entry's old bytes are not what this archiver would write for the file now (the
    // entry is then compressed); Stopped on a cancel or a failed write.
    enum class TReuseOutcome { Copied, NotUsable, Stopped };
    TReuseOutcome CopyReusedRun(int first, int &count);
    // The local header this archiver writes at `offset` for the recorded file `old`, the item set to match;
    // false when the entry cannot be written so.
    bool ExpectedReusedHeader(TDirItem &item, const TReuseEntry &old, uint64_t offset, std::string &expected);
    // The bytes of the stored name in the local header, with the item's UTF-8 flag and raw name set for them.
    std::string PrepareStoredName(TDirItem &item, NameForm &form);
    // The local header of an entry about to be written at `offset`: its fixed part with placeholders for the
    // CRC and sizes, the name and the extra fields (the item's versions, offset and Unicode flag set to match).
    struct TLocalHead {
        CentralHeader local;
        std::string bytes;
        size_t nameSize = 0;
        bool zip64 = false; // the header carries the Zip64 field with both sizes
    };
    TLocalHead BeginLocalHead(TDirItem &item, NameForm form, const std::string &name, bool hasSource,
                              uint64_t sourceSize, uint64_t offset);
    // The fixed 30 bytes with the item's CRC and sizes (and the Zip64 field after them, when there is one).
    std::string FinalLocalHeader(TLocalHead &head, const TDirItem &item) const;
    // Opens the source of the entry at `index` for one read, through the compressing threads or as `source`
    // (whose state at opening goes to `before`), and returns its size. Raises native code 33 when it cannot
    // be opened, with `problem` set when the system's message would not say why (SourceFile.h).
    uint64_t OpenSource(int index, std::unique_ptr<FileStream> &source, platform::FileIdentity &before,
                        std::string &problem);
    bool CompressSource(Stream &source, TDirItem &item);
    // CompressSource with the blocks read and deflated by the compressing threads. Writes the local header
    // `head` (name and fields included) before the first block; an entry of one block (or none) is written
    // in one go after it with `finalHeader()` in place of the placeholders, and `headerWritten` stays false,
    // so the header needs no rewrite. `changed`: the source moved while it was read.
    bool CompressPiped(TDirItem &item, const std::string &head, size_t nameSize,
                       const std::function<std::string()> &finalHeader, bool &headerWritten, bool &changed);
    // Puts the final local header (30 bytes, then the Zip64 field after the name when there is one) in place.
    void RewriteLocalHeader(uint64_t offset, size_t nameSize, const std::string &fixed);

    NameEncoding Encoding() const;
    EZipException Error(int nativeError, const std::vector<std::string> &args = {}) const {
        return EZipException(nativeError, args, Name);
    }
    TZipDirArray &Directory() { return dir_->Directory(); }
    const TZipDirArray &Directory() const { return dir_->Directory(); }
    TZipDirArray &RollbackDirectory() { return dir_->RollbackDirectory(); }

    uint16_t compressionMethod_ = 0xFFFF;

private:
    void OpenStream(TZipOpenMode mode, std::unique_ptr<FileStream> stream);
    void StartPipeline(int firstIndex);
    // Hands the entries up to `through`, and a window beyond the entry begun last, to the compressing threads.
    void FeedPipeline(int through);
    // Rolls back an interrupted commit of `archive`; raises when a journal there is refused.
    static void RecoverBeforeOpen(const std::filesystem::path &archive);
    // The saved tail of a commit that rewrites entries, in the archive's folder: named in the journal first,
    // then created, then filled with the archive's bytes from the write start on.
    void CreateTail();
    void SaveTail();
    void DropTail();
    // Writes the journal of the commit about to change the archive, naming the saved tail `tailName` (unless
    // the archive is new and its own journal is still there).
    void BeginJournal(uint64_t oldSize, const std::string &tailName);
    // Removes the journal once the archive's state (new or old) is on the disk.
    void FinishJournal();
    // Appends (or writes at the position) bytes of entry data; on a full disk asks OnDiskFull and writes again
    // or, when it cancels, sets the cancel flag and returns false.
    bool WriteData(const void *data, size_t size);
    // WriteData for `size` bytes of the file `fd` from `offset` (FileStream::CopyFrom).
    bool CopyData(int fd, uint64_t offset, uint64_t size);
    // Runs `write` (false: a short write, errno telling why) until it succeeds or OnDiskFull cancels.
    bool WriteOrAskDiskFull(const std::function<bool()> &write);
    double OverallPercent() const;

    bool active_ = false;
    TZipOpenMode openMode_ = TZipOpenMode::zoCreate;
    std::unique_ptr<FileStream> stream_;
    std::filesystem::path archivePath_; // FileName made absolute when it was opened
    bool journalPending_ = false;       // the archive's journal is on the disk
    platform::FileLock journalLock_;    // held while the journal is: it tells other processes the commit lives
    std::unique_ptr<TZipDirManager> dir_;
    int updateDepth_ = 0;
    TZipCompressionLevel compressionLevel_ = TZipCompressionLevel::clFastest;
    int compressionMode_ = 1;

    // State of one commit.
    bool cancel_ = false;
    TZipAction action_ = TZipAction::faIgnore;
    uint64_t totalBytes_ = 0;
    int commitFiles_ = 0;
    uint64_t finishedBytes_ = 0;
    uint64_t currentDone_ = 0;
    uint64_t currentSize_ = 0;
    uint64_t writeStart_ = 0;
    std::unique_ptr<FileStream> tail_;
    std::filesystem::path tailPath_; // named (in the journal) before the file is created
    platform::FileLock tailLock_;
    std::string oldDirectoryBytes_; // the bytes from the write start on, when no tail was saved
    bool haveOldDirectoryBytes_ = false;
    TZipDirManager::TEndState oldEndState_;
    std::unique_ptr<DeflatePipeline> pipeline_;
    uint64_t lastBegunKey_ = 0;
    uint64_t pipelineKey_ = 0; // key of the entry handed to the pipeline last
    int pipelineNext_ = 0;     // the next directory position FeedPipeline looks at
    ZipCommitResult lastCommit_ = ZipCommitResult::crNone;
    std::unique_ptr<TReuseSource> reuse_;
    uint32_t reuseGeneration_ = 0; // of the record the commit with reuse_ writes
    int copiedFiles_ = 0;
    bool lastCommitAppended_ = false;
    int64_t commitStartNs_ = 0; // the wall clock when the last commit began
    std::string lastWriteError_;
};

} // namespace tarvo::zip
