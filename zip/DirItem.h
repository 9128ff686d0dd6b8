#pragma once
// One entry of an archive's directory: the central header as it will be written, the stored name, the kept
// extra fields, the 64-bit values of the Zip64 form, and what the current update does with the entry.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::zip {

// What an update does with an entry. The system produces only poAdd and poUpdate.
enum class TZipProcessOperation {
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
struct TCentralHeader {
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

struct TExtraField {
    uint16_t id = 0;
    std::string data;
};

struct TDirItem {
    TCentralHeader header;
    std::string name;    // stored name, UTF-8, '/' separators, folders end with '/'
    std::string comment; // entry comment (bytes)
    std::vector<TExtraField> extras;
    bool zip64 = false;
    uint64_t uncompressedSize64 = 0;  // valid when header.uncompressedSize is 0xFFFFFFFF
    uint64_t compressedSize64 = 0;    // valid when header.compressedSize is 0xFFFFFFFF
    uint64_t localHeaderOffset64 = 0; // valid when header.localHeaderOffset is 0xFFFFFFFF
    uint32_t diskNumberStart32 = 0;   // valid when header.diskNumberStart is 0xFFFF
    bool modified = false;
    // File or folder on disk that supplies the entry (UTF-8). Most entries are stored with their full path,
    // so their source is "/" and the stored name; such a source is not kept twice.
    std::string SourcePath() const { return sourceIsRootedName_ ? "/" + name : sourcePath_; }
    void SetSourcePath(const std::string &path);
    uint16_t methodToUse = 0;
    uint8_t compressionLevel = 0;
    TZipProcessOperation operation = TZipProcessOperation::poAdd;
    uint64_t storeKey = 0; // names the entry to the compressing threads during one commit
    // The entry carries a Unicode name field made from its name, written after the kept extra fields. Kept
    // as a flag rather than as bytes in the list: a collection of many files holds one entry per file.
    bool unicodeNameField = false;

private:
    std::string sourcePath_;
    bool sourceIsRootedName_ = false;

public:
    // The name exactly as read from an existing archive: written back as long as it is not empty, so entries
    // of other tools keep their names. Whatever changes the name clears it.
    std::string rawName;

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

    // Removes every extra field with this header ID.
    void RemoveExtra(uint16_t id);
};

inline constexpr uint32_t kMax32 = 0xFFFFFFFFu;

} // namespace tarvo::zip
