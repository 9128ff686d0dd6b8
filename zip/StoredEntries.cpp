#include "zip/StoredEntries.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "zip/ByteBuffer.h"
#include "zip/DirItem.h"
#include "zip/ZipRecords.h"

namespace tarvo::zip {
namespace {

constexpr size_t kEndSearchWindow = kEndRecordSize + 0xFFFF + 1024; // the record, its longest comment, some slack
constexpr uint64_t kMaxDirectory = uint64_t(1) << 30;
constexpr uint16_t kExtendedTimestampId = 0x5455;

struct EndFound {
    EndRecord record;
    uint64_t position = 0;
};

struct Place {
    uint64_t count = 0, size = 0, offset = 0;
    uint64_t recordsStart = 0; // the first end record (the Zip64 one when present)
};

std::string ReadExactly(Stream &stream, uint64_t position, size_t count) {
    std::string bytes = stream.ReadAt(position, count);
    if (bytes.size() != count)
        throw std::system_error(EIO, std::generic_category(), "short read");
    return bytes;
}

// Candidates for the end record, nearest the end first: the signature with the 22 bytes of the record after it.
std::vector<EndFound> EndCandidates(Stream &stream, uint64_t size) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size, kEndSearchWindow));
    const std::string tail = ReadExactly(stream, size - length, length);
    std::vector<EndFound> found;
    if (length < kEndRecordSize)
        return found;
    for (size_t i = length - kEndRecordSize + 1; i-- > 0;) {
        if (GetU32(tail.data() + i) != kEndRecordSignature)
            continue;
        ByteReader in(tail.data() + i, kEndRecordSize);
        found.push_back({DecodeEndRecord(in), size - length + i});
    }
    return found;
}

// The Zip64 records before the end record, when its locator is there; false when there is none.
bool ReadZip64(Stream &stream, uint64_t endPosition, Place &place) {
    if (endPosition < kZip64LocatorSize + kZip64EndRecordSize)
        return false;
    const uint64_t locatorPosition = endPosition - kZip64LocatorSize;
    const std::string locatorBytes = ReadExactly(stream, locatorPosition, kZip64LocatorSize);
    if (GetU32(locatorBytes.data()) != kZip64LocatorSignature)
        return false;
    ByteReader locatorIn(locatorBytes);
    const Zip64Locator locator = DecodeZip64Locator(locatorIn);
    // Right before the locator, unless the record is longer than its fixed part: then where the locator says.
    for (uint64_t at : {locatorPosition - kZip64EndRecordSize, locator.endRecordOffset}) {
        if (at > locatorPosition - kZip64EndRecordSize)
            continue;
        const std::string bytes = ReadExactly(stream, at, kZip64EndRecordSize);
        if (GetU32(bytes.data()) != kZip64EndRecordSignature)
            continue;
        ByteReader in(bytes);
        const Zip64EndRecord record = DecodeZip64EndRecord(in);
        place.count = record.totalEntries;
        place.size = record.directorySize;
        place.offset = record.directoryOffset;
        place.recordsStart = at;
        return true;
    }
    throw DirectoryError("registro final Zip64 não encontrado");
}

// Whether a Unicode name field holds exactly this ASCII name (its marker, count and UTF-16 units).
bool SameAsciiName(const std::string &name, std::string_view data) {
    if (data.size() != 8 + 2 * name.size() || data.compare(0, 4, kUnicodeNameMarker) != 0 ||
        GetU32(data.data() + 4) != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80 || data[8 + 2 * i] != name[i] || data[9 + 2 * i] != 0)
            return false;
    }
    return true;
}

void DecodeExtras(StoredEntry &entry, const CentralHeader &h, std::string_view extra,
                  std::vector<std::string> &warnings) {
    ByteReader fields(extra);
    while (fields.remaining() >= 4) {
        const uint16_t id = fields.U16();
        const uint16_t size = fields.U16();
        if (size > fields.remaining()) {
            // Padding for alignment (zeros or a cut field): readers pass over it.
            warnings.push_back("campo extra incompleto em \"" + entry.name + "\" (preenchimento)");
            return;
        }
        const std::string data = fields.Bytes(size);
        if (id == kZip64ExtraId) {
            TDirItem item;
            item.header = h;
            ApplyZip64Field(item, data);
            entry.uncompressedSize = item.UncompressedSize();
            entry.compressedSize = item.CompressedSize();
            entry.localHeaderPosition = item.LocalHeaderOffset();
        } else if (id == kUnicodeNameExtraId) {
            if (SameAsciiName(entry.name, data))
                continue; // most names: the field holds what the name bytes already said
            std::string name;
            if (DecodeUnicodeNameField(data, name))
                entry.name = name;
        } else if (id == kExtendedTimestampId && data.size() >= 5 && (data[0] & 1)) {
            entry.unixModified = static_cast<int32_t>(GetU32(data.data() + 1));
        }
    }
}

} // namespace

std::optional<uint32_t> StoredEntry::UnixMode() const {
    if ((versionMadeBy >> 8) != (kHostUnix >> 8))
        return std::nullopt;
    const uint32_t mode = externalAttributes >> 16;
    if (mode == 0)
        return std::nullopt;
    return mode;
}

TStoredEntries ReadStoredEntries(Stream &stream, const NameEncoding &encoding) {
    const uint64_t size = stream.Size();
    const std::vector<EndFound> candidates = EndCandidates(stream, size);
    if (candidates.empty())
        throw DirectoryError("registro final do diretório central não encontrado");

    // The nearest record whose directory is where it says; a record that is part of a comment or of stored data
    // (a zip inside the zip) points at no directory.
    std::string lastProblem = "diretório central não encontrado";
    for (const EndFound &end : candidates) {
        TStoredEntries result;
        Place place;
        place.count = end.record.totalEntries;
        place.size = end.record.directorySize;
        place.offset = end.record.directoryOffset;
        place.recordsStart = end.position;
        try {
            ReadZip64(stream, end.position, place); // its values win over the classic fields, markers or not
        } catch (const DirectoryError &e) {
            lastProblem = e.what();
            continue;
        }
        if (place.size > place.recordsStart || place.size > kMaxDirectory ||
            place.count > place.size / kCentralHeaderSize) {
            lastProblem = "tamanho do diretório central inválido";
            continue;
        }
        const uint64_t start = place.recordsStart - place.size;
        // Bytes put in front of the archive shift every offset by the same amount.
        uint64_t prefix = start >= place.offset ? start - place.offset : 0;
        const std::string directory = place.size ? ReadExactly(stream, start, static_cast<size_t>(place.size)) : "";
        if (place.count > 0 && GetU32(directory.data()) != kCentralHeaderSignature) {
            lastProblem = "diretório central não encontrado";
            continue;
        }
        ByteReader in(directory);
        bool parsed = true;
        for (uint64_t i = 0; i < place.count; ++i) {
            const CentralHeader h = DecodeCentralHeader(in);
            if (!in.ok() || h.signature != kCentralHeaderSignature) {
                parsed = false;
                break;
            }
            StoredEntry entry;
            entry.rawName = in.Bytes(h.nameLength);
            const std::string extra = in.Bytes(h.extraLength);
            in.Skip(h.commentLength);
            if (!in.ok()) {
                parsed = false;
                break;
            }
            // Names made on a Unix host without the UTF-8 flag are the bytes of its file system, taken as they are.
            const bool utf8 = (h.flags & kFlagUtf8) != 0;
            const bool unixHost = (h.versionMadeBy & 0xFF00) == kHostUnix;
            entry.name = unixHost && !utf8 ? entry.rawName : encoding.Decode(entry.rawName, utf8);
            entry.versionMadeBy = h.versionMadeBy;
            entry.flags = h.flags;
            entry.method = h.method;
            entry.dosTime = h.time;
            entry.dosDate = h.date;
            entry.crc32 = h.crc32;
            entry.compressedSize = h.compressedSize;
            entry.uncompressedSize = h.uncompressedSize;
            entry.localHeaderPosition = h.localHeaderOffset;
            entry.externalAttributes = h.externalAttributes;
            DecodeExtras(entry, h, extra, result.warnings);
            entry.localHeaderPosition += prefix;
            result.entries.push_back(std::move(entry));
        }
        if (!parsed) {
            lastProblem = "diretório central ilegível";
            continue;
        }
        if (in.remaining() != 0)
            result.warnings.push_back("bytes sobrando no fim do diretório central");
        const uint64_t recordEnd = end.position + kEndRecordSize;
        if (recordEnd + end.record.commentLength > size)
            result.warnings.push_back("o tamanho do comentário do arquivo passa do fim do arquivo");
        else if (recordEnd + end.record.commentLength < size)
            result.warnings.push_back(std::to_string(size - recordEnd - end.record.commentLength) +
                                      " bytes após o registro final");
        if (prefix > 0)
            result.warnings.push_back(std::to_string(prefix) + " bytes antes do início do arquivo ZIP");
        result.dataEnd = start;
        return result;
    }
    throw DirectoryError(lastProblem);
}

} // namespace tarvo::zip
