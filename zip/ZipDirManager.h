#pragma once
// The directory of one open archive: reads it from an existing archive (rebuilding it from the local headers
// when the archive is damaged), and writes the central directory and the end records at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "zip/NameEncoding.h"
#include "zip/Stream.h"
#include "zip/ZipDirArray.h"
#include "zip/ZipRecords.h"

namespace tarvo::zip {

class TZipDirManager {
public:
    // `stream` is shared with the archiver and must outlive the manager.
    TZipDirManager(Stream &stream, const NameEncoding &encoding);

    // Finds the end record in the last 65600 bytes: the record and its comment must end the archive.
    bool FindEndRecord();
    // Fills the current directory of an existing archive; rebuilds it from the local headers when the end
    // record is missing or the directory cannot be read. Native code 40 for a locator without a Zip64 end
    // record; 35 when the archive holds no local header at all.
    void ReadDirectory();
    // Scans the archive for local headers and builds the directory from them. An entry whose data runs past
    // the end of the file is left out (see DroppedEntries); the directory offset becomes the end of the last
    // complete entry. Native code 35 when no complete entry is found: such a file is not an archive to write to.
    void RebuildDirectory();
    // Appends the central directory and the end records at the end of the stream (native code 46 on a short
    // write of a directory record).
    void WriteDirectory();

    // The end records and positions; kept by a commit so a rollback can put them back.
    struct TEndState {
        EndRecord endRecord;
        uint64_t endRecordPosition = 0;
        Zip64EndRecord zip64EndRecord;
        Zip64Locator zip64Locator;
        uint64_t directoryOffset = 0;
        bool zip64 = false;
    };
    TEndState EndState() const;
    void RestoreEndState(const TEndState &state);

    TZipDirArray &Directory() { return current_; }
    const TZipDirArray &Directory() const { return current_; }
    TZipDirArray &RollbackDirectory() { return rollback_; }
    const std::string &Comment() const { return comment_; }
    uint64_t PrefixSize() const { return prefixSize_; }
    // Where the central directory starts: as found when reading (also in archives with a prefix), the archive
    // size after a rebuild, and where it was written after WriteDirectory.
    uint64_t DirectoryOffset() const { return directoryOffset_; }
    bool WasRebuilt() const { return rebuilt_; }
    // Names of the cut entries the last rebuild left out.
    const std::vector<std::string> &DroppedEntries() const { return dropped_; }

private:
    void FindPrefixSize(uint64_t endRecordPosition);
    bool ReadEntries(const std::string &directory, uint64_t count);
    // Name, extra fields and comment of one entry, from the bytes that follow its fixed header.
    void DecodeVariableParts(TDirItem &item, ByteReader &in, bool keepComment);

    Stream &stream_;
    NameEncoding encoding_;
    bool rebuilt_ = false;
    std::vector<std::string> dropped_;
    TZipDirArray current_;
    TZipDirArray rollback_;
    EndRecord endRecord_;
    uint64_t endRecordPosition_ = 0;
    Zip64EndRecord zip64EndRecord_;
    Zip64Locator zip64Locator_;
    std::string comment_;
    uint64_t prefixSize_ = 0;
    uint64_t directoryOffset_ = 0;
    bool zip64_ = false;
};

} // namespace tarvo::zip
