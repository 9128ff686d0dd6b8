/*
 * Adds the files that a file-mask selection finds to an open ZIP archive as one update transaction
 * of the base archiver. AddFromMasks copies the selection settings into a CollectSettings, and
 * CollectFiles hands each collected item to AddEntryForFile. AddEntryForFile finds or creates the
 * directory entry, renames clashing names through FreeNameFor and fills in the central header.
 * Folder and item failures go through CollectionFailure to the failure event, and an abort there
 * unwinds as CollectionAborted. Any exception rolls the directory back to RollbackDirectory and
 * resets the update, so only a collection that finishes reaches EndUpdate.
 */
#include "zip/ZipArchiver.h"

#include <cstring>

#include "zip/ZipRecords.h"

namespace tarvo::zip {

TZipArchiver::TZipArchiver() {
    Zip64Mode = TZip64Mode::z64Disabled;
    // Sets compressionMethod_ from the current compression mode; AddEntryForFile copies it into
    // every new header.
    RecomputeCompressionMethod();
}

void TZipArchiver::RecomputeCompressionMethod() {
    // Any nonzero compression mode gives deflate and zero gives stored; folders and no-compression
    // files are still switched to stored entry by entry.
    compressionMethod_ = CompressionMode() != 0 ? kMethodDeflate : kMethodStored;
}

void TZipArchiver::AddFromMasks() {
    if (!Active())
        throw Error(native::kArchiveNotOpen);
    // BeginUpdate opens the transaction; every way out of the try below pairs it with either
    // EndUpdate or ResetUpdate.
    BeginUpdate();
    try {
        CollectSettings settings;
        settings.baseDir = BaseDir;
        settings.fileMasks = FileMasks;
        settings.recurse = Options.Recurse;
        settings.searchAttr = Options.SearchAttr;
        settings.storePath = Options.StorePath;
        settings.exclusionMasks = ExclusionMasks;
        settings.noCompressionMasks = NoCompressionMasks;
        settings.archiveFileName = FileName;
        // The error is turned into text with strerror, so it is an errno value; the lambda returns
        // true when the handler asked to look at the folder again.
        settings.folderFailure = [this](const std::string &folder, int error) {
            return CollectionFailure(folder, std::strerror(error));
        };
        // A refused item has no retry, so the result of CollectionFailure is dropped here.
        settings.itemRefused = [this](const std::string &path, const std::string &reason) {
            CollectionFailure(path, reason);
        };
        // Both are reset on each call, so the set and the count describe only this transaction,
        // and FilesFound reads the count afterwards.
        replacedNames_.clear();
        filesFound_ = 0;
        CollectFiles(settings, [this](CollectedFile &&file) { AddEntryForFile(file); });
    } catch (const CollectionAborted &) {
        // The failure handler chose to abort: the archive stays as it was, and the caller learned it there.
        Directory().AssignFrom(RollbackDirectory());
        ResetUpdate();
        return;
    } catch (...) {
        // Nothing was written: the directory drops what was collected, so it matches the file again.
        Directory().AssignFrom(RollbackDirectory());
        ResetUpdate();
        throw;
    }
    // Reached only when the collection finished; EndUpdate commits, and that is where the
    // collected items are stored.
    EndUpdate();
}

bool TZipArchiver::CollectionFailure(const std::string &path, const std::string &reason) {
    // The exception is only built to supply the native code, error code and message to the event;
    // it is never thrown.
    const EZipException e = Error(native::kCannotOpenSource, {path});
    // faIgnore is the default, so a handler that leaves the action untouched skips the item.
    TZipAction action = TZipAction::faIgnore;
    DoProcessFileFailure(path, TZipProcessOperation::poAdd, e.NativeError(), e.ErrorCode(),
                         std::string(e.what()) + " (" + reason + ")", action);
    // Thrown from inside the collection callbacks so that it unwinds through CollectFiles to the
    // rollback in AddFromMasks.
    if (action == TZipAction::faAbort)
        throw CollectionAborted{};
    return action == TZipAction::faRetry;
}

std::string TZipArchiver::FreeNameFor(const std::string &name, const std::string &source) const {
    const TZipDirArray &directory = Directory();
    // A name counts as taken only when its entry was modified in this transaction from another
    // source, so an untouched archive entry or an entry from the same source keeps the name.
    auto takenByAnother = [&](const std::string &candidate) {
        const int index = directory.Find(candidate);
        return index >= 0 && directory.At(index).modified && directory.At(index).SourcePath() != source;
    };
    std::string candidate = name;
    for (int n = 2; takenByAnother(candidate); ++n) {
        // "pasta/a＼b.txt" becomes "pasta/a＼b (2).txt": the suffix goes before the extension of the last part.
        const size_t slash = name.find_last_of('/', name.size() > 1 ? name.size() - 2 : 0);
        const size_t partStart = slash == std::string::npos ? 0 : slash + 1;
        const bool folder = !name.empty() && name.back() == '/';
        const std::string stem = folder ? name.substr(0, name.size() - 1) : name;
        const size_t dot = stem.find_last_of('.');
        // A dot at or before the part start puts the suffix at the end: "x/.cfg" becomes "x/.cfg
        // (2)".
        const size_t at = (dot != std::string::npos && dot > partStart) ? dot : stem.size();
        // Built from name each time, so the next try is "a (3).txt", not "a (2) (3).txt".
        candidate = stem.substr(0, at) + " (" + std::to_string(n) + ")" + stem.substr(at) + (folder ? "/" : "");
    }
    return candidate;
}

void TZipArchiver::AddEntryForFile(const CollectedFile &file) {
    TZipDirArray &directory = Directory();
    // The count is taken before the overwrite check, so a file whose entry the overwrite mode
    // keeps is still counted.
    if (!file.isFolder)
        ++filesFound_;
    // A name whose backslash was replaced may meet a real file of that very name: each keeps its own entry.
    std::string storedName = file.storedName;
    if (file.backslashReplaced || replacedNames_.count(storedName) != 0) {
        storedName = FreeNameFor(storedName, file.source);
        if (file.backslashReplaced)
            replacedNames_.insert(storedName);
        DoNotice(file.source, "Guardado no arquivo com o nome \"" + storedName + "\"" +
                                  (file.backslashReplaced ? ": a barra invertida do nome seria lida como separador "
                                                            "de pastas."
                                                          : ": outro arquivo já tem esse nome no backup."));
    }
    int index = directory.Find(storedName);
    if (index >= 0) {
        const CentralHeader &existing = directory.At(index).header;
        // Puts the date in the high half and the time in the low half, the layout of
        // file.dosDateTime, as the split into h.time and h.date below shows.
        uint32_t entryDosTime = (uint32_t(existing.date) << 16) | existing.time;
        if (!ShouldReplaceEntry(Options.OverwriteMode, file.dosDateTime, entryDosTime))
            return;
        // The names can differ only where Find folds case; the entry then takes the new spelling,
        // and SetName re-indexes it.
        if (directory.At(index).name != storedName)
            directory.SetName(index, storedName);
        directory.Ref(index).operation = TZipProcessOperation::poUpdate;
    } else {
        TDirItem fresh;
        fresh.name = storedName;
        fresh.operation = TZipProcessOperation::poAdd;
        index = directory.Add(fresh);
    }

    TDirItem &item = directory.Ref(index);
    // Marks the entry as written by this transaction; FreeNameFor relies on this mark.
    item.modified = true;
    item.SetSourcePath(file.source); // after the name: see SourcePath()
    item.sourceDevice = file.device;
    item.sourceInode = file.inode;
    item.sourceModifiedNs = file.modifiedNs;
    item.sourceChangedNs = file.changedNs;
    item.storeKey = 0;
    item.reuseIndex = -1;
    // Folders and no-compression files get level 0; every other file gets the archiver's
    // compression mode.
    item.compressionLevel = file.isFolder || file.noCompression ? 0 : static_cast<uint8_t>(CompressionMode());
    item.ClearKept();
    item.unicodeNameField = false;
    item.zip64 = false;
    item.uncompressedSize64 = item.compressedSize64 = item.localHeaderOffset64 = 0;

    CentralHeader &h = item.header;
    h = CentralHeader{};
    h.signature = kCentralHeaderSignature;
    h.versionMadeBy = h.versionNeeded = Options.OEMFileNames ? kVersion20 : kVersionNoOem;
    h.method = compressionMethod_;
    h.time = static_cast<uint16_t>(file.dosDateTime);
    h.date = static_cast<uint16_t>(file.dosDateTime >> 16);
    h.crc32 = kMax32;
    h.externalAttributes = file.attributes;
    // Counted here in UTF-16 units; WriteDirectory sets it again from the encoded bytes.
    h.nameLength = static_cast<uint16_t>(Utf8ToUtf16(storedName).size());
    // A name kept as its own bytes goes with a Unix host, whose readers take the mode from the high 16 bits.
    if (NameFormOf(storedName, Encoding()) == NameForm::Bytes)
        h.externalAttributes |= file.unixMode << 16;
    if (file.isFolder) {
        h.method = kMethodStored;
        h.crc32 = 0;
        h.flags = 2;
    } else if (file.noCompression) {
        h.method = kMethodStored;
    }
    item.methodToUse = h.method;
    if (!file.isFolder)
        item.SetUncompressedSize(file.size, file.size >= kMax32 || Zip64Mode == TZip64Mode::z64Always);
    // Looked up only for files and only when a reuse source exists; reuseIndex takes what Match
    // returns for the name, the source path and this identity.
    if (const TReuseSource *reuse = ReuseSource(); reuse && !file.isFolder) {
        const platform::FileIdentity now{file.device, file.inode, static_cast<int64_t>(file.size), file.modifiedNs,
                                         file.changedNs};
        item.reuseIndex = reuse->Match(storedName, file.source, now);
    }
}

} // namespace tarvo::zip
