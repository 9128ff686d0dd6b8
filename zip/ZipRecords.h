#pragma once
// The byte layouts of the ZIP records the archiver reads and writes (all values little-endian). The local
// and central headers share their middle fields, which one routine writes for both.
#include <cstdint>
#include <string>
#include <string_view>

#include "zip/ByteBuffer.h"
#include "zip/DirItem.h"

namespace tarvo::zip {

inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr uint32_t kEndRecordSignature = 0x06054B50;
inline constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;

inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kZip64EndRecordSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kLocalZip64FieldSize = 20;

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kUnicodeNameExtraId = 0x554E;
inline constexpr uint16_t kAesExtraId = 0x9901;
inline constexpr char kUnicodeNameMarker[] = "NUCX";

inline constexpr uint16_t kVersion20 = 20;
inline constexpr uint16_t kVersion45 = 45;
inline constexpr uint16_t kVersionNoOem = 0x0B14;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagUtf8 = 0x0800;
// Host byte of "version made by": 3 is Unix (names are the file system's bytes, attributes carry the mode).
inline constexpr uint16_t kHostUnix = 0x0300;
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;

// Local header: the 30 fixed bytes from the fields it shares with the central header (the version needed
// and everything from the flags to the extra length); signature and version made by are not used.
std::string EncodeLocalHeader(const CentralHeader &h);
CentralHeader DecodeLocalHeader(ByteReader &in);

// Central header: the 46 fixed bytes.
std::string EncodeCentralHeader(const CentralHeader &h);
CentralHeader DecodeCentralHeader(ByteReader &in);

// Zip64 extra field, local form: ID 1, size 16, both sizes (20 bytes).
std::string EncodeLocalZip64Field(uint64_t uncompressedSize, uint64_t compressedSize);
// Zip64 extra field, central form: only the values whose header field holds the 0xFFFFFFFF (0xFFFF) marker;
// empty when none does.
std::string EncodeCentralZip64Field(const TDirItem &item);
// Takes the values of a Zip64 field into the item for each header field that holds the marker, in the
// order uncompressed size, compressed size, offset, disk number. Missing bytes leave the value at 0.
void ApplyZip64Field(TDirItem &item, std::string_view data);

// Unicode name field: ID 0x554E, size 2n+8, "NUCX", n, n UTF-16LE units.
std::string EncodeUnicodeNameField(std::string_view utf8Name);
// The name of a Unicode name field's data (UTF-8); false when the marker is missing or the data is short.
bool DecodeUnicodeNameField(std::string_view data, std::string &utf8Name);

// One extra field as it appears in a header: ID, size, data.
std::string EncodeExtraField(const ExtraField &field);

struct EndRecord {
    uint32_t signature = 0;
    uint16_t diskNumber = 0;
    uint16_t directoryDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t totalEntries = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
};

struct Zip64EndRecord {
    uint32_t signature = 0;
    uint64_t recordSize = 44;
    uint16_t versionMadeBy = kVersion45;
    uint16_t versionNeeded = kVersion45;
    uint32_t diskNumber = 0;
    uint32_t directoryDisk = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t totalEntries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
};

struct Zip64Locator {
    uint32_t signature = 0;
    uint32_t endRecordDisk = 0;
    uint64_t endRecordOffset = 0;
    uint32_t totalDisks = 1;
};

std::string EncodeEndRecord(const EndRecord &r);
EndRecord DecodeEndRecord(ByteReader &in);
std::string EncodeZip64EndRecord(const Zip64EndRecord &r);
Zip64EndRecord DecodeZip64EndRecord(ByteReader &in);
std::string EncodeZip64Locator(const Zip64Locator &r);
Zip64Locator DecodeZip64Locator(ByteReader &in);

// UTF-8 <-> UTF-16LE bytes (the Unicode name field). Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace tarvo::zip
