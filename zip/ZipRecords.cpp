/*
 * Serializes and parses the ZIP header, end and extra-field records through ByteWriter and
 * ByteReader, each encoder writing its fields in the order its decoder reads them. It also
 * converts names between UTF-8 and UTF-16 for the Unicode name field. Local and central headers
 * share one pair of routines for their middle fields, so a change there alters both layouts. The
 * Zip64 extra field is driven by markers: a header field equal to kMax32 (0xFFFF for the disk
 * number) means its real value sits in the field, in a fixed order that the encoder and
 * ApplyZip64Field both follow.
 */
#include "zip/ZipRecords.h"

#include <algorithm>
#include <cstring>

namespace tarvo::zip {
namespace {

// The fields from the version needed to the extra length, in the order both headers keep them.
void WriteSharedFields(ByteWriter &out, const CentralHeader &h) {
    // These fields are 26 bytes in all. With the 4-byte signature they make the 30-byte local
    // header; with the signature, the version made by and the 14 tail bytes they make the 46-byte
    // central header.
    out.U16(h.versionNeeded);
    out.U16(h.flags);
    out.U16(h.method);
    out.U16(h.time);
    out.U16(h.date);
    out.U32(h.crc32);
    out.U32(h.compressedSize);
    out.U32(h.uncompressedSize);
    out.U16(h.nameLength);
    out.U16(h.extraLength);
}

// Must read in the same order WriteSharedFields writes, or every later field shifts.
void ReadSharedFields(ByteReader &in, CentralHeader &h) {
    h.versionNeeded = in.U16();
    h.flags = in.U16();
    h.method = in.U16();
    h.time = in.U16();
    h.date = in.U16();
    h.crc32 = in.U32();
    h.compressedSize = in.U32();
    h.uncompressedSize = in.U32();
    h.nameLength = in.U16();
    h.extraLength = in.U16();
}

} // namespace

std::string EncodeLocalHeader(const CentralHeader &h) {
    std::string bytes;
    bytes.reserve(kLocalHeaderSize);
    ByteWriter out(bytes);
    out.U32(kLocalHeaderSignature);
    WriteSharedFields(out, h);
    return bytes;
}

CentralHeader DecodeLocalHeader(ByteReader &in) {
    CentralHeader h;
    // The signature is kept as read and is not compared here.
    h.signature = in.U32();
    ReadSharedFields(in, h);
    // The local header has no version made by, so the version needed stands in for it.
    h.versionMadeBy = h.versionNeeded;
    return h;
}

std::string EncodeCentralHeader(const CentralHeader &h) {
    std::string bytes;
    bytes.reserve(kCentralHeaderSize);
    ByteWriter out(bytes);
    out.U32(kCentralHeaderSignature);
    out.U16(h.versionMadeBy);
    WriteSharedFields(out, h);
    out.U16(h.commentLength);
    out.U16(h.diskNumberStart);
    out.U16(h.internalAttributes);
    out.U32(h.externalAttributes);
    // Only 32 bits wide; a header value of kMax32 tells ApplyZip64Field to take the offset from
    // the Zip64 field.
    out.U32(h.localHeaderOffset);
    return bytes;
}

CentralHeader DecodeCentralHeader(ByteReader &in) {
    CentralHeader h;
    h.signature = in.U32();
    h.versionMadeBy = in.U16();
    ReadSharedFields(in, h);
    h.commentLength = in.U16();
    h.diskNumberStart = in.U16();
    h.internalAttributes = in.U16();
    h.externalAttributes = in.U32();
    h.localHeaderOffset = in.U32();
    return h;
}

std::string EncodeLocalZip64Field(uint64_t uncompressedSize, uint64_t compressedSize) {
    std::string bytes;
    ByteWriter out(bytes);
    out.U16(kZip64ExtraId);
    // 16 is two 8-byte sizes, so the whole field is 4 + 16 = 20 bytes (kLocalZip64FieldSize). Both
    // sizes are written whatever the header holds, uncompressed first.
    out.U16(16);
    out.U64(uncompressedSize);
    out.U64(compressedSize);
    return bytes;
}

std::string EncodeCentralZip64Field(const TDirItem &item) {
    std::string data;
    ByteWriter values(data);
    // The order is fixed: with only the compressed size and the offset marked, the data is 16
    // bytes, compressed size then offset.
    if (item.header.uncompressedSize == kMax32)
        values.U64(item.uncompressedSize64);
    if (item.header.compressedSize == kMax32)
        values.U64(item.compressedSize64);
    if (item.header.localHeaderOffset == kMax32)
        values.U64(item.localHeaderOffset64);
    if (item.header.diskNumberStart == 0xFFFF)
        values.U32(item.diskNumberStart32);
    // When no field is marked, no extra field is produced at all, rather than one with size 0.
    if (data.empty())
        return {};
    return EncodeExtraField({kZip64ExtraId, data});
}

void ApplyZip64Field(TDirItem &item, std::string_view data) {
    ByteReader in(data);
    // A value cut short reads as 0 instead of running past the data.
    auto next64 = [&in]() { return in.remaining() >= 8 ? in.U64() : 0; };
    if (item.header.uncompressedSize == kMax32)
        item.uncompressedSize64 = next64();
    if (item.header.compressedSize == kMax32)
        item.compressedSize64 = next64();
    if (item.header.localHeaderOffset == kMax32)
        item.localHeaderOffset64 = next64();
    if (item.header.diskNumberStart == 0xFFFF)
        item.diskNumberStart32 = in.remaining() >= 4 ? in.U32() : (in.remaining() >= 2 ? in.U16() : 0);
    // Set even when no header field held a marker.
    item.zip64 = true;
}

std::string EncodeUnicodeNameField(std::string_view utf8Name) {
    // Every stored entry gets this field twice (local and central header): names of plain ASCII, the usual
    // case, are widened byte by byte without the general UTF-16 conversion.
    const bool ascii =
        std::all_of(utf8Name.begin(), utf8Name.end(), [](char c) { return (static_cast<uint8_t>(c) & 0x80) == 0; });
    std::u16string converted;
    if (!ascii)
        converted = Utf8ToUtf16(utf8Name);
    const size_t units = ascii ? utf8Name.size() : converted.size();
    // The 12 bytes are ID 2 + size 2 + marker 4 + count 4. "a.txt" gives 5 units, 22 bytes in all
    // and a size field of 18.
    std::string bytes(12 + 2 * units, '\0');
    char *p = bytes.data();
    PutU16(p, kUnicodeNameExtraId);
    PutU16(p + 2, static_cast<uint16_t>(2 * units + 8));
    std::memcpy(p + 4, kUnicodeNameMarker, 4);
    PutU32(p + 8, static_cast<uint32_t>(units));
    p += 12;
    if (ascii) {
        // Low byte, then zero: each ASCII byte becomes one little-endian UTF-16 unit.
        for (char c : utf8Name) {
            *p++ = c;
            *p++ = '\0';
        }
    } else {
        for (char16_t u : converted) {
            PutU16(p, static_cast<uint16_t>(u));
            p += 2;
        }
    }
    return bytes;
}

bool DecodeUnicodeNameField(std::string_view data, std::string &utf8Name) {
    // The first 8 bytes are the marker plus the 4-byte unit count.
    if (data.size() < 8 || data.substr(0, 4) != kUnicodeNameMarker)
        return false;
    ByteReader in(data.substr(4));
    uint32_t count = in.U32();
    // Bounds the loop to the data: 6 bytes after the count cannot hold a count of 4 (6 / 2 = 3).
    // An odd last byte is ignored.
    if (count > in.remaining() / 2)
        return false;
    std::u16string units(count, u'\0');
    for (auto &u : units)
        u = in.U16();
    utf8Name = Utf16ToUtf8(units);
    return true;
}

std::string EncodeExtraField(const ExtraField &field) {
    std::string bytes;
    bytes.reserve(4 + field.data.size());
    ByteWriter out(bytes);
    out.U16(field.id);
    out.U16(static_cast<uint16_t>(field.data.size()));
    out.Bytes(field.data);
    return bytes;
}

// 22 bytes (kEndRecordSize). Only the comment's length is written; the comment itself is not.
std::string EncodeEndRecord(const EndRecord &r) {
    std::string bytes;
    ByteWriter out(bytes);
    out.U32(kEndRecordSignature);
    out.U16(r.diskNumber);
    out.U16(r.directoryDisk);
    out.U16(r.entriesOnDisk);
    out.U16(r.totalEntries);
    out.U32(r.directorySize);
    out.U32(r.directoryOffset);
    out.U16(r.commentLength);
    return bytes;
}

EndRecord DecodeEndRecord(ByteReader &in) {
    EndRecord r;
    r.signature = in.U32();
    r.diskNumber = in.U16();
    r.directoryDisk = in.U16();
    r.entriesOnDisk = in.U16();
    r.totalEntries = in.U16();
    r.directorySize = in.U32();
    r.directoryOffset = in.U32();
    r.commentLength = in.U16();
    return r;
}

std::string EncodeZip64EndRecord(const Zip64EndRecord &r) {
    std::string bytes;
    ByteWriter out(bytes);
    out.U32(kZip64EndRecordSignature);
    // 44 is the 56-byte record minus the signature and this size field (4 + 8).
    out.U64(r.recordSize);
    out.U16(r.versionMadeBy);
    out.U16(r.versionNeeded);
    out.U32(r.diskNumber);
    out.U32(r.directoryDisk);
    out.U64(r.entriesOnDisk);
    out.U64(r.totalEntries);
    out.U64(r.directorySize);
    out.U64(r.directoryOffset);
    return bytes;
}

Zip64EndRecord DecodeZip64EndRecord(ByteReader &in) {
    Zip64EndRecord r;
    r.signature = in.U32();
    r.recordSize = in.U64();
    r.versionMadeBy = in.U16();
    r.versionNeeded = in.U16();
    r.diskNumber = in.U32();
    r.directoryDisk = in.U32();
    r.entriesOnDisk = in.U64();
    r.totalEntries = in.U64();
    r.directorySize = in.U64();
    r.directoryOffset = in.U64();
    return r;
}

std::string EncodeZip64Locator(const Zip64Locator &r) {
    std::string bytes;
    ByteWriter out(bytes);
    // 4 + 4 + 8 + 4 = 20 bytes (kZip64LocatorSize).
    out.U32(kZip64LocatorSignature);
    out.U32(r.endRecordDisk);
    out.U64(r.endRecordOffset);
    out.U32(r.totalDisks);
    return bytes;
}

Zip64Locator DecodeZip64Locator(ByteReader &in) {
    Zip64Locator r;
    r.signature = in.U32();
    r.endRecordDisk = in.U32();
    r.endRecordOffset = in.U64();
    r.totalDisks = in.U32();
    return r;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // There are never more units than bytes: each sequence of 1 to 4 bytes yields at most 2 units.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        // A stray continuation byte, or a lead byte of 0xF8 and up, keeps len at 1 and yields
        // U+FFFD.
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool valid = i + len <= s.size();
            // Keeps the lead byte's payload bits: mask 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
            uint32_t v = b & (0x7F >> len);
            for (size_t k = 1; valid && k < len; ++k) {
                auto c = static_cast<uint8_t>(s[i + k]);
                valid = (c & 0xC0) == 0x80;
                v = (v << 6) | (c & 0x3F);
            }
            static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
            // Rejects overlong forms, surrogates and values past U+10FFFF. len falls back to 1, so
            // the following bytes are scanned again: C0 80 gives v = 0 < 0x80 and so U+FFFD, then
            // the lone 80 gives a second U+FFFD.
            if (valid && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        i += len;
        // Surrogate pair: U+1F600 minus 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        // A high surrogate followed by a low one joins into one code point; any other surrogate
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // One to four bytes, chosen by range: U+00E9 gives 0xC3 0xA9.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace tarvo::zip
