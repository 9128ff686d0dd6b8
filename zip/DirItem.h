#pragma once
// One entry of an archive's directory: the central header as it will be written, the stored name, the kept
// extra fields, the 64-bit values of the Zip64 form, and what the current update does with the entry.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::zip {

// What an update does with an entry. The system produces only poAdd and poUpdate.
enum class TZipProcessOperation : uint8_t {
    poAdd,
    poUpdate,
    poMove,
    poDelete,
    poExtract,
    poTest,
    poRename,
    poChangeAttr,
    poChangeComment,
    poMakeSFX
};

// The 17 fixed fields of a central directory header (offsets 0 to 45), in file order. The local header
// shares most of them (see ZipRecords.h).
struct CentralHeader {
    uint32_t signature = 0;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localHeaderOffset = 0;
};

struct ExtraField {
    uint16_t id = 0;
    std::string data;
};

// A directory holds one entry per file of a backup (100,000 and more), so the entry keeps the fields every
// commit needs inline and moves what few entries have (a comment, kept extra fields, a name read from another
// tool, a source that is not the rooted stored name) behind one pointer that is null for most.
struct TDirItem {
    CentralHeader header;
    std::string name;                 // stored name, UTF-8, '/' separators, folders end with '/'
    uint64_t uncompressedSize64 = 0;  // valid when header.uncompressedSize is 0xFFFFFFFF
    uint64_t compressedSize64 = 0;    // valid when header.compressedSize is 0xFFFFFFFF
    uint64_t localHeaderOffset64 = 0; // valid when header.localHeaderOffset is 0xFFFFFFFF
    uint32_t diskNumberStart32 = 0;   // valid when header.diskNumberStart is 0xFFFF
    uint32_t storeKey = 0;            // names the entry to the compressing threads during one commit
    // The source file the collection saw (both 0: not known): the commit reads that file and no other.
    uint64_t sourceDevice = 0;
    uint64_t sourceInode = 0;
    // The source's times when it was collected (both 0: not known), for the record of what the archive holds.
    int64_t sourceModifiedNs = 0;
    int64_t sourceChangedNs = 0;
    uint32_t dataCrc32 = 0;  // CRC-32 of the compressed bytes, as this archiver wrote or copied them
    int32_t reuseIndex = -1; // the commit copies the bytes of this entry of the previous archive (TReuseSource)
    uint16_t methodToUse = 0;
    uint8_t compressionLevel = 0;
    TZipProcessOperation operation = TZipProcessOperation::poAdd;
    bool zip64 = false;
    bool modified = false;
    // The entry carries a Unicode name field made from its name, written after the kept extra fields. Kept
    // as a flag rather than as bytes in the list: a collection of many files holds one entry per file.
    bool unicodeNameField = false;
    // The last commit copied the entry's bytes from the previous archive instead of compressing its source.
    bool copied = false;
    // The last commit stored the entry whole from one version of its source: it may go in the reuse record.
    bool recordable = false;

    TDirItem() = default;
    TDirItem(const TDirItem &other);
    TDirItem &operator=(const TDirItem &other);
    TDirItem(TDirItem &&) noexcept = default;
    TDirItem &operator=(TDirItem &&) noexcept = default;

    // Entry comment (bytes).
    const std::string &Comment() const;
    void SetComment(std::string comment);
    // Extra fields kept from the archive (the Unicode name field of our own entries is not among them).
    const std::vector<ExtraField> &Extras() const;
    void AddExtra(ExtraField field);
    // Removes every extra field with this header ID.
    void RemoveExtra(uint16_t id);
    // The name exactly as read from an existing archive or as written in the local header, when the central
    // header could not make the same bytes from the name: written back as long as it is not empty, so entries
    // of other tools keep their names. Whatever changes the name clears it.
    const std::string &RawName() const;
    void SetRawName(std::string raw);
    // Forgets comment, extra fields and raw name (a fresh entry for a file).
    void ClearKept();

    // File or folder on disk that supplies the entry (UTF-8). Most entries are stored with their full path,
    // so their source is "/" and the stored name; such a source is not kept twice.
    std::string SourcePath() const { return sourceIsRootedName_ ? "/" + name : Source(); }
    void SetSourcePath(const std::string &path);

    // The real values, whichever form (32-bit or Zip64) holds them.
    uint64_t UncompressedSize() const;
    uint64_t CompressedSize() const;
    uint64_t LocalHeaderOffset() const;
    bool IsFolder() const { return (header.externalAttributes & 0x10) != 0; }

    // Sets a value in the form the threshold asks for: 0xFFFFFFFF in the header and the real value in the
    // 64-bit field (which sets the Zip64 flag), or the value in the header.
    void SetUncompressedSize(uint64_t value, bool zip64Form);
    void SetCompressedSize(uint64_t value, bool zip64Form);
    void SetLocalHeaderOffset(uint64_t value, bool zip64Form);

private:
    struct Kept {
        std::string comment;
        std::vector<ExtraField> extras;
        std::string rawName;
        std::string sourcePath;
        bool Empty() const { return comment.empty() && extras.empty() && rawName.empty() && sourcePath.empty(); }
    };
    const std::string &Source() const;
    Kept &MakeKept();
    void DropKeptIfEmpty();

    std::unique_ptr<Kept> kept_;
    bool sourceIsRootedName_ = false;
};

inline constexpr uint32_t kMax32 = 0xFFFFFFFFu;

} // namespace tarvo::zip
