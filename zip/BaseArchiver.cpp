/*
 * Opens, creates and closes an archive file, keeps its commit journal, maps compression settings
 * and routes events to their handlers. Open() picks create, read-write or read-only from whether
 * the file exists and whether it can be opened for writing. Open(mode) rolls back an interrupted
 * commit, then opens the stream, and OpenStream builds the directory manager over it. BeginUpdate
 * and EndUpdate nest through updateDepth_, and only the outermost pair commits. Close commits what
 * is pending, gives a new archive its directory, and removes the new-archive journal once an end
 * record exists.
 */
#include "zip/BaseArchiver.h"

#include "zip/SourceFile.h"

#include <system_error>

#include "zip/CommitJournal.h"

namespace tarvo::zip {
namespace {

// True when the path has no final name, as for "" or "backups/", so both Open overloads refuse it
// before touching the disk.
bool FileNamePartEmpty(const std::string &fileName) {
    return std::filesystem::path(fileName).filename().empty();
}

// The file stream's own messages: "Cannot create file \"%s\". %s" and "Cannot open file \"%s\". %s".
std::runtime_error StreamError(const char *verb, const std::string &path, const std::system_error &e) {
    // For example, verb "open" on /a/b.zip with ENOENT gives Cannot open file "/a/b.zip". followed
    // by the system's text for that code.
    std::string text = "Cannot ";
    text.append(verb).append(" file \"").append(path).append("\". ").append(e.code().message());
    return std::runtime_error(text);
}

} // namespace

TBaseArchiver::TBaseArchiver() {
    RecomputeCompressionMethod();
}

TBaseArchiver::~TBaseArchiver() {
    Close();
}

// Level to mode is 0, 1, 6 or 9, while SetCompressionMode maps mode to level by ranges, so mode 5
// reads back as clNormal but clNormal sets mode 6.
void TBaseArchiver::SetCompressionLevel(TZipCompressionLevel level) {
    compressionLevel_ = level;
    switch (level) {
    case TZipCompressionLevel::clNone:
        compressionMode_ = 0;
        break;
    case TZipCompressionLevel::clFastest:
        compressionMode_ = 1;
        break;
    case TZipCompressionLevel::clNormal:
        compressionMode_ = 6;
        break;
    case TZipCompressionLevel::clMax:
        compressionMode_ = 9;
        break;
    }
    RecomputeCompressionMethod();
}

void TBaseArchiver::SetCompressionMode(int mode) {
    // The range check runs before any field changes, so a rejected mode leaves level and mode as
    // they were.
    if (mode < 0 || mode > 9)
        throw Error(native::kBadCompressionMode);
    compressionMode_ = mode;
    if (mode == 0)
        compressionLevel_ = TZipCompressionLevel::clNone;
    else if (mode <= 3)
        compressionLevel_ = TZipCompressionLevel::clFastest;
    else if (mode <= 6)
        compressionLevel_ = TZipCompressionLevel::clNormal;
    else
        compressionLevel_ = TZipCompressionLevel::clMax;
    RecomputeCompressionMethod();
}

void TBaseArchiver::RecomputeCompressionMethod() {
    // Every level and mode setter ends here, and the method gets the same value whatever they are.
    compressionMethod_ = 0xFFFF;
}

// OpenStream hands this to the directory manager, so option or code page changes reach only
// archives opened afterwards.
NameEncoding TBaseArchiver::Encoding() const {
    NameEncoding encoding;
    encoding.oemFileNames = Options.OEMFileNames;
    encoding.ansi = AnsiCodePage;
    encoding.oem = OemCodePage;
    return encoding;
}

void TBaseArchiver::Open() {
    if (FileNamePartEmpty(FileName))
        throw Error(native::kOpenNoFileName);
    // Closing first commits the previous archive's pending update and releases its journal lock
    // before recovery looks at this file.
    Close();
    // A commit that was cut short is rolled back first; an archive that was being created is removed.
    RecoverBeforeOpen(FileName);
    if (!std::filesystem::exists(FileName)) {
        // Open(mode) closes and recovers again itself, which is harmless here because nothing is
        // open at this point.
        Open(TZipOpenMode::zoCreate);
        return;
    }
    Close();
    std::unique_ptr<FileStream> stream;
    try {
        // If read-write fails, a read-only open is tried; only if that also fails is the open
        // error thrown.
        stream = FileStream::Open(FileName, FileAccess::ReadWrite, {true, false});
    } catch (const std::system_error &) {
        // In use by another writer, or no right to write: read-only, and a transaction will say so.
        try {
            stream = FileStream::Open(FileName, FileAccess::Read, {true, true});
        } catch (const std::system_error &e) {
            throw StreamError("open", std::filesystem::absolute(FileName).string(), e);
        }
        // In read-only mode, BeginUpdate later throws kReadOnlyArchive instead of this open
        // failing.
        OpenStream(TZipOpenMode::zoReadOnly, std::move(stream));
        return;
    }
    OpenStream(TZipOpenMode::zoReadWrite, std::move(stream));
}

void TBaseArchiver::Open(TZipOpenMode mode) {
    Close();
    if (FileNamePartEmpty(FileName))
        throw Error(native::kOpenModeNoFileName);
    // The absolute path is used both as the journal's key and in error texts, so a relative
    // FileName and its full form find the same journal.
    std::string fullPath = std::filesystem::absolute(FileName).string();
    RecoverBeforeOpen(fullPath);
    std::unique_ptr<FileStream> stream;
    if (mode == TZipOpenMode::zoCreate) {
        // Until its first end record is on the disk, a new archive has a journal that makes the next open
        // remove it: an interrupted run leaves no half-written archive behind.
        try {
            TCommitJournal journal;
            journal.newArchive = true;
            journalLock_ = WriteCommitJournal(fullPath, journal, nullptr, Options.FlushBuffers);
        } catch (const std::system_error &e) {
            throw StreamError("create", fullPath, e);
        }
        try {
            stream = FileStream::Open(FileName, FileAccess::ReadWrite, {false, false}, true);
        } catch (const std::system_error &e) {
            // If the file cannot be created, the journal just written is removed and unlocked, so
            // it cannot make a later open delete someone else's file.
            RemoveCommitJournal(fullPath, false);
            journalLock_.Release();
            throw StreamError("create", fullPath, e);
        }
        // This marks a journal that Close or FinishJournal must remove once an end record is on
        // the file.
        journalPending_ = true;
    } else {
        if (!std::filesystem::exists(FileName))
            throw Error(native::kOpenModeFileNotFound, {FileName});
        try {
            if (mode == TZipOpenMode::zoReadWrite)
                stream = FileStream::Open(FileName, FileAccess::ReadWrite, {true, false});
            else
                stream = FileStream::Open(FileName, FileAccess::Read, {true, true});
        } catch (const std::system_error &e) {
            throw StreamError("open", fullPath, e);
        }
    }
    OpenStream(mode, std::move(stream));
}

void TBaseArchiver::OpenStream(TZipOpenMode mode, std::unique_ptr<FileStream> stream) {
    stream_ = std::move(stream);
    archivePath_ = std::filesystem::absolute(FileName);
    openMode_ = mode;
    // The manager reads through stream_, so it must be built after stream_ is set and reset before
    // it in Close.
    dir_ = std::make_unique<TZipDirManager>(*stream_, Encoding());
    if (mode != TZipOpenMode::zoCreate)
        dir_->ReadDirectory(); // on failure the file stays open until the next Close or Open
    // Set only after ReadDirectory returns: if that throws, active_ stays false, and Close skips
    // committing but still frees the stream.
    active_ = true;
    for (const std::string &name : dir_->DroppedEntries())
        DoNotice(name, "Entrada incompleta deixada de fora de " + FileName +
                           ": seus dados passam do fim do arquivo, que está danificado.");
}

void TBaseArchiver::Close() {
    if (active_) {
        try {
            if (updateDepth_ > 0)
                CommitUpdate();
            // A writable archive with nothing written yet gets its directory written, so it can
            // pass the end-record test below.
            if (openMode_ != TZipOpenMode::zoReadOnly && stream_->Size() == 0)
                dir_->WriteDirectory();
            // A new archive keeps its journal (which removes it) unless it ends with an end record.
            if (journalPending_ && dir_->FindEndRecord()) {
                if (Options.FlushBuffers)
                    stream_->Flush();
                FinishJournal();
            }
        } catch (...) {
            // Closing never fails; what could not be finished is dropped.
        }
    }
    // These resets run even when the steps above threw, so the archiver is always left closed.
    active_ = false;
    updateDepth_ = 0;
    journalPending_ = false; // a journal left on the disk is for the next open to roll back
    journalLock_.Release();
    dir_.reset();
    stream_.reset();
}

void TBaseArchiver::FinishJournal() {
    // If nothing is pending, nothing is done, so a second call or a call on an existing archive
    // does not touch the disk.
    if (!journalPending_)
        return;
    RemoveCommitJournal(archivePath_, Options.FlushBuffers);
    journalPending_ = false;
    journalLock_.Release();
}

void TBaseArchiver::RecoverBeforeOpen(const std::filesystem::path &archive) {
    std::string refusal;
    // Only a refused recovery stops the open, with the journal's own line plus a Portuguese note;
    // every other outcome lets the open go on.
    if (RecoverCommitJournal(archive, &refusal) == JournalRecovery::Refused)
        throw std::runtime_error(RefusedJournalLine(std::filesystem::absolute(archive), refusal) +
                                 " O arquivo não foi aberto.");
}

void TBaseArchiver::BeginUpdate() {
    // Only the outermost call opens the archive if needed, clears every modified flag and
    // snapshots the directory for rollback; nested calls only count.
    if (updateDepth_ == 0) {
        if (!active_)
            Open();
        if (openMode_ == TZipOpenMode::zoReadOnly)
            throw Error(native::kReadOnlyArchive);
        TZipDirArray &current = dir_->Directory();
        for (int i = 0; i < current.Count(); ++i)
            current.Ref(i).modified = false;
        dir_->RollbackDirectory().AssignFrom(current);
    }
    ++updateDepth_;
}

void TBaseArchiver::EndUpdate() {
    // When no update is open (depth 0), this does nothing.
    if (updateDepth_ == 1)
        CommitUpdate();
    else if (updateDepth_ > 1)
        --updateDepth_;
}

int TBaseArchiver::Count() const {
    return dir_ ? dir_->Directory().Count() : 0;
}

const TDirItem &TBaseArchiver::Item(int index) const {
    if (!dir_)
        throw Error(native::kArchiveNotOpen);
    return dir_->Directory().At(index);
}

int TBaseArchiver::FindEntry(const std::string &storedName) const {
    return dir_ ? dir_->Directory().Find(storedName) : -1;
}

void TBaseArchiver::DoOverallProgress(double progress, TZipProcessOperation operation, TZipProgressPhase phase,
                                      bool &cancel) {
    if (OnOverallProgress)
        OnOverallProgress(*this, progress, operation, phase, cancel);
}

void TBaseArchiver::DoFileProgress(const std::string &fileName, double progress, TZipProcessOperation operation,
                                   TZipProgressPhase phase, bool &cancel) {
    if (OnFileProgress)
        OnFileProgress(*this, fileName, progress, operation, phase, cancel);
}

void TBaseArchiver::DoProcessFileFailure(const std::string &fileName, TZipProcessOperation operation, int nativeError,
                                         int errorCode, const std::string &message, TZipAction &action) {
    // A handler, when set, decides alone, and none of the defaults below apply.
    if (OnProcessFileFailure) {
        OnProcessFileFailure(*this, fileName, operation, nativeError, errorCode, message, action);
        return;
    }
    // With no handler, error 45 aborts at once, and so does the absence of AskUser.
    if (nativeError == 45) {
        action = TZipAction::faAbort;
        return;
    }
    if (!AskUser) {
        action = TZipAction::faAbort;
        return;
    }
    // A name-too-long error offers no Retry: any answer but Ignore becomes Abort.
    if (nativeError == native::kNameTooLong) {
        TZipAction answer = AskUser(message, false);
        action = answer == TZipAction::faIgnore ? TZipAction::faIgnore : TZipAction::faAbort;
    } else {
        // Other errors offer Retry and add a hint about a full disk to the message.
        action = AskUser(message + ". File processing error, possibly disk is full", true);
    }
}

void TBaseArchiver::DoNotice(const std::string &fileName, const std::string &message) {
    if (OnNotice)
        OnNotice(*this, fileName, message);
}

void TBaseArchiver::DoSourceChanged(const std::string &fileName) {
    if (OnSourceChanged)
        OnSourceChanged(*this, fileName,
                        "O arquivo " + fileName + " mudou enquanto era lido, em " + std::to_string(kMaxSourceReads) +
                            " leituras seguidas: o backup guarda a última leitura, que pode misturar versões dele.");
}

void TBaseArchiver::DoDiskFull(int volumeNumber, const std::string &volumeFileName, bool &cancel) {
    // Without a handler a full disk always cancels, which ends the commit as crWriteFailed.
    if (OnDiskFull)
        OnDiskFull(*this, volumeNumber, volumeFileName, cancel);
    else
        cancel = true;
}

} // namespace tarvo::zip
