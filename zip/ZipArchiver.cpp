#include "zip/ZipArchiver.h"

#include "zip/ZipRecords.h"

namespace tarvo::zip {

TZipArchiver::TZipArchiver() {
    Zip64Mode = TZip64Mode::z64Disabled;
    RecomputeCompressionMethod();
}

void TZipArchiver::RecomputeCompressionMethod() {
    compressionMethod_ = CompressionMode() != 0 ? kMethodDeflate : kMethodStored;
}

void TZipArchiver::AddFromMasks() {
    if (!Active())
        throw Error(native::kArchiveNotOpen);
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
        CollectFiles(settings, [this](CollectedFile &&file) { AddEntryForFile(file); });
    } catch (...) {
        // Nothing was written: the directory drops what was collected, so it matches the file again.
        Directory().AssignFrom(RollbackDirectory());
        ResetUpdate();
        throw;
    }
    EndUpdate();
}

void TZipArchiver::AddEntryForFile(const CollectedFile &file) {
    TZipDirArray &directory = Directory();
    int index = directory.Find(file.storedName);
    if (index >= 0) {
        const TCentralHeader &existing = directory.At(index).header;
        uint32_t entryDosTime = (uint32_t(existing.date) << 16) | existing.time;
        if (!ShouldReplaceEntry(Options.OverwriteMode, file.dosDateTime, entryDosTime))
            return;
        if (directory.At(index).name != file.storedName)
            directory.SetName(index, file.storedName);
        directory.Ref(index).operation = TZipProcessOperation::poUpdate;
    } else {
        TDirItem fresh;
        fresh.name = file.storedName;
        fresh.operation = TZipProcessOperation::poAdd;
        index = directory.Add(fresh);
    }

    TDirItem &item = directory.Ref(index);
    item.modified = true;
    item.SetSourcePath(file.source); // after the name: see SourcePath()
    item.compressionLevel = file.isFolder || file.noCompression ? 0 : static_cast<uint8_t>(CompressionMode());
    item.comment.clear();
    item.extras.clear();
    item.unicodeNameField = false;
    item.rawName.clear();
    item.zip64 = false;
    item.uncompressedSize64 = item.compressedSize64 = item.localHeaderOffset64 = 0;

    TCentralHeader &h = item.header;
    h = TCentralHeader{};
    h.signature = kCentralHeaderSignature;
    h.versionMadeBy = h.versionNeeded = Options.OEMFileNames ? kVersion20 : kVersionNoOem;
    h.method = compressionMethod_;
    h.time = static_cast<uint16_t>(file.dosDateTime);
    h.date = static_cast<uint16_t>(file.dosDateTime >> 16);
    h.crc32 = kMax32;
    h.externalAttributes = file.attributes;
    h.nameLength = static_cast<uint16_t>(Utf8ToUtf16(file.storedName).size());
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
}

} // namespace tarvo::zip
