/*
 * Reads and writes the central directory of a ZIP file through a Stream, keeping the entries in
 * current_. ReadDirectory finds the end record, then an optional Zip64 locator and record, and
 * parses the entries with ReadEntries and DecodeVariableParts. Any record that does not hold
 * together sends it to RebuildDirectory, which scans the file for local headers and lists unusable
 * entries in dropped_. FindPrefixSize detects bytes put in front of the archive and moves the
 * entry offsets. WriteDirectory appends the entries and end records at the stream's end; EndState
 * and RestoreEndState save and put back those end-record fields.
 */
#include "zip/ZipDirManager.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "zip/ZipException.h"

namespace tarvo::zip {
namespace {

// Wide enough for the fixed end record of the ZIP format followed by a comment of the largest
// 16-bit length.
constexpr size_t kEndSearchWindow = 65600;
constexpr size_t kPrefixSearchWindow = 10000;
constexpr size_t kRebuildWindow = 65535;
// The directory is read whole into one string; a recorded size above this sends the read to a
// rebuild.
constexpr uint64_t kMaxDirectoryInMemory = uint64_t(1) << 30;
// WriteDirectory flushes its buffer each time the buffer reaches this size.
constexpr size_t kDirectoryWriteChunk = 1 << 20;

// Finds a 4-byte signature forward from a position, reading the stream in windows that overlap by 4 bytes
// and keeping the last window, so consecutive searches through one region read it once.
class SignatureScanner {
public:
    SignatureScanner(Stream &stream, uint64_t size, size_t window) : stream_(stream), size_(size), window_(window) {}

    std::optional<uint64_t> Find(uint64_t from, uint32_t signature) {
        char sig[4];
        PutU32(sig, signature);
        while (from + 4 <= size_) {
            // Reloads only when the four bytes at from are not all inside the window already held.
            if (from < start_ || from + 4 > start_ + buffer_.size()) {
                Load(from);
                if (buffer_.size() < 4)
                    return std::nullopt;
            }
            size_t offset = static_cast<size_t>(from - start_);
            const char *begin = buffer_.data() + offset;
            const char *end = buffer_.data() + buffer_.size();
            const char *hit = std::search(begin, end, sig, sig + 4);
            if (hit != end)
                return start_ + static_cast<uint64_t>(hit - buffer_.data());
            // The window reached the end of the file, so there is nothing left to search.
            if (start_ + buffer_.size() >= size_)
                return std::nullopt;
            // The next window starts 3 bytes before the end: a window of 10000 at 0 without a hit
            // goes on from 9997, so a signature split across windows is found.
            from = start_ + buffer_.size() - 3;
        }
        return std::nullopt;
    }

private:
    void Load(uint64_t from) {
        start_ = from;
        // The window is clipped to the bytes left in the file.
        buffer_ = stream_.ReadAt(from, static_cast<size_t>(std::min<uint64_t>(window_, size_ - from)));
    }

    Stream &stream_;
    uint64_t size_;
    size_t window_;
    uint64_t start_ = 0;
    std::string buffer_;
};

// What a local header of a real entry holds: a name of at most 260 bytes, a version the format defines and a
// known compression method. Other hits are bytes that happen to look like a signature.
bool PlausibleLocalHeader(const CentralHeader &local) {
    static constexpr uint16_t kMethods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 18, 19, 93, 95, 96, 97, 98, 99};
    if (local.nameLength == 0 || local.nameLength > 260 || (local.versionNeeded & 0xFF) > 63)
        return false;
    return std::find(std::begin(kMethods), std::end(kMethods), local.method) != std::end(kMethods);
}

} // namespace

TZipDirManager::TZipDirManager(Stream &stream, const NameEncoding &encoding) : stream_(stream), encoding_(encoding) {
    endRecord_.signature = kEndRecordSignature;
}

TZipDirManager::TEndState TZipDirManager::EndState() const {
    return {endRecord_, endRecordPosition_, zip64EndRecord_, zip64Locator_, directoryOffset_, zip64_};
}

void TZipDirManager::RestoreEndState(const TEndState &state) {
    endRecord_ = state.endRecord;
    endRecordPosition_ = state.endRecordPosition;
    zip64EndRecord_ = state.zip64EndRecord;
    zip64Locator_ = state.zip64Locator;
    directoryOffset_ = state.directoryOffset;
    zip64_ = state.zip64;
}

bool TZipDirManager::FindEndRecord() {
    uint64_t size = stream_.Size();
    size_t length = static_cast<size_t>(std::min<uint64_t>(size, kEndSearchWindow));
    // A file shorter than the window is read from position 0.
    uint64_t base = size - length;
    std::string tail = stream_.ReadAt(base, length);
    if (tail.size() < kEndRecordSize)
        return false;
    // Searches backward from the last place where a whole record fits, so the record nearest the
    // end wins.
    for (size_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
        if (GetU32(tail.data() + i) != kEndRecordSignature)
            continue;
        size_t after = tail.size() - i - kEndRecordSize;
        // The comment length must equal the bytes after the record, which rejects signature bytes
        // that happen to sit inside a comment.
        if (GetU16(tail.data() + i + 20) != after)
            continue;
        ByteReader in(tail.data() + i, kEndRecordSize);
        endRecord_ = DecodeEndRecord(in);
        comment_ = tail.substr(i + kEndRecordSize);
        endRecordPosition_ = base + i;
        return true;
    }
    endRecord_ = EndRecord{};
    return false;
}

void TZipDirManager::ReadDirectory() {
    // Clears everything a previous read left, since one manager can read again.
    current_.SetCount(0);
    dropped_.clear();
    prefixSize_ = 0;
    zip64_ = false;
    rebuilt_ = false;
    if (!FindEndRecord()) {
        RebuildDirectory();
        return;
    }
    uint64_t position = endRecordPosition_;
    bool haveZip64 = false;
    // The locator can only sit right before the end record, so it is looked for there.
    if (position > kZip64LocatorSize) {
        std::string bytes = stream_.ReadAt(position - kZip64LocatorSize, kZip64LocatorSize);
        if (bytes.size() == kZip64LocatorSize && GetU32(bytes.data()) == kZip64LocatorSignature) {
            ByteReader in(bytes);
            zip64Locator_ = DecodeZip64Locator(in);
            position -= kZip64LocatorSize;
            if (position <= kZip64EndRecordSize)
                throw EZipException(native::kNoZip64EndRecord);
            auto readRecord = [this](uint64_t at) {
                std::string record = stream_.ReadAt(at, kZip64EndRecordSize);
                if (record.size() != kZip64EndRecordSize || GetU32(record.data()) != kZip64EndRecordSignature)
                    return false;
                ByteReader recordIn(record);
                zip64EndRecord_ = DecodeZip64EndRecord(recordIn);
                return true;
            };
            // The locator's offset does not count bytes put in front of the archive; the record normally sits
            // right before the locator, which is where archives with such a prefix have it.
            if (!readRecord(zip64Locator_.endRecordOffset) && !readRecord(position - kZip64EndRecordSize))
                throw EZipException(native::kNoZip64EndRecord);
            position -= kZip64EndRecordSize;
            haveZip64 = true;
        }
    }
    // Without Zip64 records, a count of 0xFFFF cannot be trusted, so the directory is rebuilt.
    if (!haveZip64 && endRecord_.totalEntries == 0xFFFF) {
        RebuildDirectory();
        return;
    }
    uint64_t count = haveZip64 ? zip64EndRecord_.totalEntries : endRecord_.totalEntries;
    uint64_t directorySize = haveZip64 ? zip64EndRecord_.directorySize : endRecord_.directorySize;
    // The directory must fit before the end records and under the memory cap, and each entry needs
    // at least kCentralHeaderSize bytes, so larger counts are inconsistent.
    if (directorySize > position || directorySize > kMaxDirectoryInMemory ||
        count > directorySize / kCentralHeaderSize) {
        RebuildDirectory();
        return;
    }
    // The directory is taken right before the end records rather than at its recorded offset,
    // which also works when bytes were put in front of the archive.
    uint64_t start = position - directorySize;
    std::string directory = stream_.ReadAt(start, static_cast<size_t>(directorySize));
    if (directory.size() != directorySize || !ReadEntries(directory, count)) {
        RebuildDirectory();
        return;
    }
    zip64_ = haveZip64;
    directoryOffset_ = start;
    // Prefix detection is skipped when the end record names a disk other than 0.
    if (endRecord_.diskNumber != 0)
        return;
    FindPrefixSize(endRecordPosition_);
    if (prefixSize_ == 0)
        return;
    // The first entry with data decides: an offset already at or past the prefix means the offsets
    // count from the file start and are left as they are.
    for (int i = 0; i < current_.Count(); ++i) {
        const TDirItem &item = current_.At(i);
        if (item.CompressedSize() == 0)
            continue;
        if (item.LocalHeaderOffset() >= prefixSize_)
            return;
        break;
    }
    // Offsets count from the end of the prefix: make them positions in the file. Folders too, so that their
    // local headers are found again when the directory is written back.
    for (int i = 0; i < current_.Count(); ++i) {
        TDirItem &item = current_.Ref(i);
        uint64_t offset = item.LocalHeaderOffset() + prefixSize_;
        // Keeps the Zip64 form if the entry had it, and adds it when the moved offset reaches
        // kMax32.
        item.SetLocalHeaderOffset(offset, item.header.localHeaderOffset == kMax32 || offset >= kMax32);
    }
}

bool TZipDirManager::ReadEntries(const std::string &directory, uint64_t count) {
    ByteReader in(directory);
    for (uint64_t i = 0; i < count; ++i) {
        TDirItem item;
        item.header = DecodeCentralHeader(in);
        // A cut buffer or a wrong signature fails the whole read, so ReadDirectory rebuilds
        // instead.
        if (!in.ok() || item.header.signature != kCentralHeaderSignature)
            return false;
        item.methodToUse = item.header.method;
        DecodeVariableParts(item, in, true);
        if (!in.ok())
            return false;
        current_.Add(item);
    }
    return true;
}

void TZipDirManager::DecodeVariableParts(TDirItem &item, ByteReader &in, bool keepComment) {
    bool utf8 = (item.header.flags & kFlagUtf8) != 0;
    std::string raw = in.Bytes(item.header.nameLength);
    // Names made on a Unix host without the UTF-8 flag are the bytes of its file system, taken as they are.
    const bool unixHost = (item.header.versionMadeBy & 0xFF00) == kHostUnix;
    item.name = unixHost && !utf8 ? raw : encoding_.Decode(raw, utf8);
    item.SetRawName(std::move(raw));
    std::string extra = in.Bytes(item.header.extraLength);
    ByteReader fields(extra);
    while (fields.remaining() >= 4) {
        ExtraField field;
        field.id = fields.U16();
        // A field length larger than what is left is clipped, so a bad length cannot read past the
        // extra block.
        size_t size = std::min<size_t>(fields.U16(), fields.remaining());
        field.data = fields.Bytes(size);
        if (field.id == kZip64ExtraId) {
            // The Zip64 field only updates the sizes and offset and is not kept; WriteDirectory
            // encodes a fresh one.
            ApplyZip64Field(item, field.data);
            continue;
        }
        std::string unicodeName;
        // A valid Unicode name field overrides the decoded name, but the raw bytes stay for
        // writing back.
        if (field.id == kUnicodeNameExtraId && DecodeUnicodeNameField(field.data, unicodeName))
            item.name = unicodeName;
        // The method actually used is read from offset 5 of this field's data; the header's method
        // field is left as read.
        if (field.id == kAesExtraId && item.header.versionNeeded < 0x4114 && field.data.size() >= 7)
            item.methodToUse = GetU16(field.data.data() + 5);
        item.AddExtra(std::move(field));
    }
    // The rebuild passes false, because local headers carry no comment.
    if (keepComment)
        item.SetComment(in.Bytes(item.header.commentLength));
}

void TZipDirManager::FindPrefixSize(uint64_t endRecordPosition) {
    prefixSize_ = 0;
    if (current_.Count() == 0) {
        // With no entries, everything before the end record counts as prefix.
        prefixSize_ = endRecordPosition;
        return;
    }
    const TDirItem &first = current_.At(0);
    uint64_t size = stream_.Size();
    SignatureScanner scanner(stream_, size, kPrefixSearchWindow);
    uint64_t from = first.LocalHeaderOffset();
    // Searches forward from the recorded offset, since a prefix can only push the first local
    // header later.
    while (auto hit = scanner.Find(from, kLocalHeaderSignature)) {
        // A header at position 0 means there is no prefix.
        if (*hit == 0)
            return;
        std::string bytes = stream_.ReadAt(*hit, kLocalHeaderSize);
        ByteReader in(bytes);
        CentralHeader local = DecodeLocalHeader(in);
        const CentralHeader &central = first.header;
        // A local header is the first entry's only when these fields match its central header; its
        // position becomes the prefix size.
        if (in.ok() && local.versionNeeded == central.versionNeeded && local.method == central.method &&
            local.time == central.time && local.date == central.date && local.crc32 == central.crc32 &&
            local.compressedSize == central.compressedSize && local.uncompressedSize == central.uncompressedSize) {
            prefixSize_ = *hit;
            return;
        }
        // Any other hit is skipped and the search goes on just after it.
        from = *hit + 1;
    }
}

void TZipDirManager::RebuildDirectory() {
    current_.SetCount(0);
    dropped_.clear();
    rebuilt_ = true;
    zip64_ = false;
    uint64_t size = stream_.Size();
    SignatureScanner scanner(stream_, size, kRebuildWindow);
    // A separate scanner keeps the descriptor search from replacing the window of the header
    // search.
    SignatureScanner descriptors(stream_, size, kRebuildWindow);
    std::optional<uint64_t> lastDescriptor;
    bool descriptorSearched = false;
    // Where the last complete entry ends: new entries are written from there, so that the bytes of a cut
    // entry are never left inside the range another entry claims.
    uint64_t dataEnd = 0;
    uint64_t from = 0;
    while (auto hit = scanner.Find(from, kLocalHeaderSignature)) {
        from = *hit + 4;
        // Too few bytes remain for the fixed part of a local header.
        if (size - *hit < kLocalHeaderSize)
            continue;
        std::string fixed = stream_.ReadAt(*hit, kLocalHeaderSize);
        ByteReader in(fixed);
        CentralHeader local = DecodeLocalHeader(in);
        if (!PlausibleLocalHeader(local))
            continue;
        TDirItem item;
        item.header = local;
        item.header.signature = kCentralHeaderSignature;
        item.header.versionMadeBy = local.versionNeeded;
        // The true offset is set with SetLocalHeaderOffset once the name has been decoded.
        item.header.localHeaderOffset = 0;
        item.methodToUse = local.method;
        bool descriptor = (local.flags & kFlagDataDescriptor) != 0;
        std::string variable = stream_.ReadAt(*hit + kLocalHeaderSize, size_t(local.nameLength) + local.extraLength);
        if (variable.size() < size_t(local.nameLength) + local.extraLength)
            continue; // the file ends inside the header: nothing of this entry is there
        ByteReader parts(variable);
        DecodeVariableParts(item, parts, false);
        // Only a name ending in '/' makes a folder: an empty file stays a file.
        item.header.externalAttributes = (!item.name.empty() && item.name.back() == '/') ? 0x10 : 0x20;
        // Offsets of kMax32 or more need a Zip64 field.
        item.SetLocalHeaderOffset(*hit, *hit >= kMax32);
        // The end from the local header's size; a data descriptor replaces it below.
        uint64_t end = *hit + kLocalHeaderSize + variable.size() + item.CompressedSize();
        if (descriptor) {
            // A later search from a later start finds the same descriptor (or none): archives full of such
            // headers are still read in one pass.
            if (!descriptorSearched || (lastDescriptor && *lastDescriptor < *hit + 4)) {
                lastDescriptor = descriptors.Find(*hit + 4, kDataDescriptorSignature);
                descriptorSearched = true;
            }
            std::string values = lastDescriptor ? stream_.ReadAt(*lastDescriptor + 4, 12) : std::string();
            if (values.size() == 12) {
                item.header.crc32 = GetU32(values.data());
                item.header.compressedSize = GetU32(values.data() + 4);
                item.header.uncompressedSize = GetU32(values.data() + 8);
                // The entry ends after the descriptor: its signature plus three 4-byte values.
                end = *lastDescriptor + 16;
            } else {
                end = size + 1; // no descriptor: the data was cut
            }
        }
        // An entry that runs past the file or whose size cannot fit in it is named in dropped_ and
        // left out.
        if (end > size || item.CompressedSize() >= size) {
            dropped_.push_back(item.name);
            continue;
        }
        current_.Add(item);
        dataEnd = std::max(dataEnd, end);
        if (!descriptor)
            from = std::max(from, end); // a stored archive inside this entry holds no entries of ours
    }
    // A file without a single complete entry is refused.
    if (current_.Count() == 0)
        throw EZipException(native::kInvalidArchive);
    // Writing starts at the end of the last complete entry, which discards what follows it. That may only be
    // the remains of a cut entry or of a cut directory; anything else (a program with an archive inside,
    // data appended to an archive) is not ours to cut, and the file is refused.
    if (dataEnd < size) {
        std::string next = stream_.ReadAt(dataEnd, 4);
        if (next.size() < 4) // cut inside a signature
            next += std::string("PK\3\4").substr(next.size());
        uint32_t signature = GetU32(next.data());
        if (signature != kLocalHeaderSignature && signature != kCentralHeaderSignature &&
            signature != kZip64EndRecordSignature && signature != kEndRecordSignature)
            throw EZipException(native::kInvalidArchive);
    }
    // New entries and the new directory are written from the end of the last complete entry.
    directoryOffset_ = dataEnd;
}

void TZipDirManager::WriteDirectory() {
    // The directory is appended at the current end of the stream, and directoryOffset_ becomes
    // that position.
    uint64_t position = stream_.Size();
    stream_.Seek(position);
    directoryOffset_ = position;
    std::string buffer;
    buffer.reserve(kDirectoryWriteChunk + 4096);
    auto flush = [&]() {
        if (stream_.Write(buffer) != buffer.size())
            throw EZipException(native::kWriteError);
        position += buffer.size();
        buffer.clear();
    };
    for (int i = 0; i < current_.Count(); ++i) {
        TDirItem &item = current_.Ref(i);
        std::string zip64Field = EncodeCentralZip64Field(item);
        // The extra length goes into the header, which comes before the fields, so it is summed
        // first.
        size_t extraLength = zip64Field.size();
        for (const ExtraField &field : item.Extras())
            if (field.id != kZip64ExtraId)
                extraLength += 4 + field.data.size();
        std::string unicodeField = item.unicodeNameField ? EncodeUnicodeNameField(item.name) : std::string();
        extraLength += unicodeField.size();
        bool keepRaw = !item.RawName().empty();
        // Raw name bytes are written back unchanged; SetName clears them, so a renamed entry is
        // encoded again.
        std::string name = keepRaw ? item.RawName() : encoding_.Encode(item.name, (item.header.flags & kFlagUtf8) != 0);
        item.header.signature = kCentralHeaderSignature;
        item.header.nameLength = static_cast<uint16_t>(name.size());
        item.header.extraLength = static_cast<uint16_t>(extraLength);
        item.header.commentLength = static_cast<uint16_t>(item.Comment().size());
        buffer += EncodeCentralHeader(item.header);
        buffer += name;
        buffer += zip64Field;
        for (const ExtraField &field : item.Extras())
            if (field.id != kZip64ExtraId)
                buffer += EncodeExtraField(field);
        buffer += unicodeField;
        buffer += item.Comment();
        if (buffer.size() >= kDirectoryWriteChunk)
            flush();
    }
    flush();

    uint64_t count = static_cast<uint64_t>(current_.Count());
    uint64_t directorySize = position - directoryOffset_;
    endRecord_.signature = kEndRecordSignature;
    endRecord_.diskNumber = 0;
    endRecord_.directoryDisk = 0;
    // A count above 65534 is written as 0xFFFF: 65535 entries also get 0xFFFF, and the Zip64
    // records below carry the real count.
    endRecord_.entriesOnDisk = endRecord_.totalEntries = count > 65534 ? 0xFFFF : static_cast<uint16_t>(count);
    endRecord_.directorySize = directorySize >= kMax32 ? kMax32 : static_cast<uint32_t>(directorySize);
    endRecord_.directoryOffset = directoryOffset_ >= kMax32 ? kMax32 : static_cast<uint32_t>(directoryOffset_);
    endRecord_.commentLength = static_cast<uint16_t>(comment_.size());

    std::string records;
    // Zip64 records are added when the directory ends at kMax32 or later, or when the count does
    // not fit the 16-bit field.
    if (position >= kMax32 || count >= 65535) {
        zip64EndRecord_ = Zip64EndRecord{};
        zip64EndRecord_.signature = kZip64EndRecordSignature;
        zip64EndRecord_.entriesOnDisk = zip64EndRecord_.totalEntries = count;
        zip64EndRecord_.directorySize = directorySize;
        zip64EndRecord_.directoryOffset = directoryOffset_;
        zip64Locator_ = Zip64Locator{};
        zip64Locator_.signature = kZip64LocatorSignature;
        // The Zip64 end record starts where the directory ended, so the locator points at
        // position.
        zip64Locator_.endRecordOffset = position;
        records += EncodeZip64EndRecord(zip64EndRecord_);
        records += EncodeZip64Locator(zip64Locator_);
        zip64_ = true;
    }
    // The end record follows any Zip64 records; ReadDirectory looks for the locator right before
    // it.
    endRecordPosition_ = position + records.size();
    records += EncodeEndRecord(endRecord_);
    // The comment read by FindEndRecord is written back after the new end record.
    records += comment_;
    if (stream_.Write(records) != records.size())
        throw std::system_error(ENOSPC, std::generic_category(), "write");
}

} // namespace tarvo::zip
