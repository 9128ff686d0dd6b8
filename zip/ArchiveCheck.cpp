#include "zip/ArchiveCheck.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "zip/ByteBuffer.h"
#include "zip/DirItem.h"
#include "zip/PageMemory.h"
#include "zip/ReadOnlyFile.h"
#include "zip/WindowReader.h"
#include "zip/ZipRecords.h"

namespace tarvo::zip {
namespace {

constexpr size_t kEndSearchWindow = kEndRecordSize + 0xFFFF; // the record and the longest comment
constexpr uint64_t kMaxDirectoryInMemory = uint64_t(1) << 30;
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr size_t kInflateChunk = size_t(256) << 10;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint32_t kFolderAttribute = 0x10;
constexpr uint64_t kZip64RecordFixedPart = 12; // signature and the size field, not counted by the size field
constexpr unsigned kMaxCheckThreads = 4;
constexpr double kSmallestPart = double(64 << 10);   // bytes read: well under a millisecond of checking
constexpr uint64_t kParallelDirectoryMinimum = 4096; // entries

// Thrown inside the check to end it with a verdict; caught once at the top.
struct Verdict {
    ArchiveCheckResult result;
};

[[noreturn]] void Fail(CheckProblem problem, std::string entryName = {}) {
    ArchiveCheckResult r;
    r.problem = problem;
    r.entryName = std::move(entryName);
    throw Verdict{std::move(r)};
}

struct DirectoryPlace {
    uint64_t count = 0;
    uint64_t start = 0; // where the central directory starts in the file
    uint64_t size = 0;
    uint64_t prefix = 0; // bytes before the archive proper (offsets count from its end)
};

// What the check needs of one directory record, 48 bytes: an archive of a backup holds an entry per file
// (100,000 and more). The names are not copied: they stay in the directory's bytes, found by the record's
// offset there, and the decoded name is made again only for an entry a verdict or a warning names.
struct DirectoryEntry {
    uint64_t position = 0; // of the local header in the file (any prefix added)
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t record = 0; // where its record starts in the directory's bytes (which fit in kMaxDirectoryInMemory)
    uint32_t crc32 = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint16_t nameLength = 0;
    bool paddedExtra = false;
    bool folder = false;
};

// Made whole at once: the list of a large archive spans thousands of pages.
using EntryList = std::vector<DirectoryEntry, PageAllocator<DirectoryEntry>>;

// The central directory as read, and its entries.
struct Directory {
    DirectoryPlace place;
    const NameEncoding *encoding = nullptr;
    PageBuffer bytes; // the directory's bytes, where the entries' names are
    EntryList entries;

    std::string_view Bytes() const { return {bytes.data(), static_cast<size_t>(place.size)}; }
    std::string_view RawName(const DirectoryEntry &entry) const {
        return Bytes().substr(entry.record + kCentralHeaderSize, entry.nameLength);
    }
    // The entry's stored name, decoded as the readers decode it.
    std::string Name(const DirectoryEntry &entry) const;
};

bool IsFolder(const TDirItem &item) {
    return (!item.name.empty() && item.name.back() == '/') || (item.header.externalAttributes & kFolderAttribute);
}

// The end of central directory record that, with its comment, ends the file; else the one nearest the end whose
// 22 bytes are all there, with a warning for what lies after it (readers take such a record too).
bool FindEndRecord(Stream &stream, uint64_t size, EndRecord &record, uint64_t &position,
                   std::vector<CheckWarning> &warnings) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(size, kEndSearchWindow));
    std::string tail = stream.ReadAt(size - length, length);
    if (tail.size() != length)
        throw std::system_error(EIO, std::generic_category(), "short read");
    if (length < kEndRecordSize)
        return false;
    for (size_t i = length - kEndRecordSize + 1; i-- > 0;) {
        if (GetU32(tail.data() + i) != kEndRecordSignature ||
            GetU16(tail.data() + i + 20) != length - i - kEndRecordSize)
            continue;
        ByteReader in(tail.data() + i, kEndRecordSize);
        record = DecodeEndRecord(in);
        position = size - length + i;
        return true;
    }
    for (size_t i = length - kEndRecordSize + 1; i-- > 0;) {
        if (GetU32(tail.data() + i) != kEndRecordSignature)
            continue;
        ByteReader in(tail.data() + i, kEndRecordSize);
        record = DecodeEndRecord(in);
        position = size - length + i;
        const uint64_t after = length - i - kEndRecordSize;
        if (record.commentLength < after)
            warnings.push_back({CheckWarningKind::BytesAfterEnd, {}, after - record.commentLength});
        else
            warnings.push_back({CheckWarningKind::CommentPastEnd, {}, record.commentLength - after});
        return true;
    }
    return false;
}

// Reads the end records and works out where the directory lies; every value the records hold twice must agree.
DirectoryPlace LocateDirectory(Stream &stream, std::vector<CheckWarning> &warnings) {
    uint64_t size = stream.Size();
    EndRecord end;
    uint64_t endPosition = 0;
    if (!FindEndRecord(stream, size, end, endPosition, warnings))
        Fail(CheckProblem::NoEndRecord);
    // Every classic field may hold its marker, the disk numbers too: the Zip64 record then has the values.
    const bool allMarkers = end.diskNumber == 0xFFFF && end.directoryDisk == 0xFFFF && end.entriesOnDisk == 0xFFFF &&
                            end.totalEntries == 0xFFFF;
    if (!allMarkers && (end.diskNumber != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.totalEntries))
        Fail(CheckProblem::BadDirectory);

    DirectoryPlace place;
    place.count = end.totalEntries;
    place.size = end.directorySize;
    uint64_t offset = end.directoryOffset;
    uint64_t recordsStart = endPosition;
    bool needsZip64 = end.totalEntries == 0xFFFF || end.directorySize == kMax32 || end.directoryOffset == kMax32;

    std::string locatorBytes =
        endPosition >= kZip64LocatorSize ? stream.ReadAt(endPosition - kZip64LocatorSize, kZip64LocatorSize) : "";
    if (locatorBytes.size() == kZip64LocatorSize && GetU32(locatorBytes.data()) == kZip64LocatorSignature) {
        ByteReader locatorIn(locatorBytes);
        Zip64Locator locator = DecodeZip64Locator(locatorIn);
        uint64_t locatorPosition = endPosition - kZip64LocatorSize;
        // The record sits right before the locator; the locator's offset names it unless bytes were put in
        // front of the archive.
        if (locatorPosition < kZip64EndRecordSize || locator.endRecordDisk != 0 || locator.totalDisks > 1)
            Fail(CheckProblem::BadZip64Records);
        uint64_t recordPosition = locatorPosition - kZip64EndRecordSize;
        std::string recordBytes = stream.ReadAt(recordPosition, kZip64EndRecordSize);
        if (recordBytes.size() != kZip64EndRecordSize || GetU32(recordBytes.data()) != kZip64EndRecordSignature) {
            recordPosition = locator.endRecordOffset;
            recordBytes = recordPosition < locatorPosition ? stream.ReadAt(recordPosition, kZip64EndRecordSize) : "";
            if (recordBytes.size() != kZip64EndRecordSize || GetU32(recordBytes.data()) != kZip64EndRecordSignature)
                Fail(CheckProblem::BadZip64Records);
        }
        ByteReader recordIn(recordBytes);
        Zip64EndRecord record = DecodeZip64EndRecord(recordIn);
        if (record.recordSize < kZip64EndRecordSize - kZip64RecordFixedPart ||
            recordPosition + kZip64RecordFixedPart + record.recordSize != locatorPosition || record.diskNumber != 0 ||
            record.directoryDisk != 0 || record.entriesOnDisk != record.totalEntries)
            Fail(CheckProblem::BadZip64Records);
        // The 32-bit fields hold either the value or the marker that sends the reader to the Zip64 record.
        if ((end.totalEntries != 0xFFFF && end.totalEntries != record.totalEntries) ||
            (end.directorySize != kMax32 && end.directorySize != record.directorySize) ||
            (end.directoryOffset != kMax32 && end.directoryOffset != record.directoryOffset))
            Fail(CheckProblem::BadDirectory);
        place.count = record.totalEntries;
        place.size = record.directorySize;
        offset = record.directoryOffset;
        recordsStart = recordPosition;
    } else if (needsZip64 || allMarkers) {
        Fail(CheckProblem::BadZip64Records);
    }

    if (place.size > recordsStart || place.size > kMaxDirectoryInMemory ||
        place.count > place.size / kCentralHeaderSize)
        Fail(CheckProblem::BadDirectory);
    place.start = recordsStart - place.size;
    if (offset > place.start)
        Fail(CheckProblem::BadDirectory);
    place.prefix = place.start - offset;
    return place;
}

// Returns false when the fields end in padding: fewer bytes than a field header, or a last field that claims
// more bytes than are left (aligning tools pad so); readers pass over both.
bool DecodeExtraFields(TDirItem &item, std::string_view extra) {
    ByteReader fields(extra);
    while (fields.remaining() > 0) {
        if (fields.remaining() < 4)
            return false;
        uint16_t id = fields.U16();
        uint16_t size = fields.U16();
        if (size > fields.remaining())
            return false;
        std::string data = fields.Bytes(size);
        std::string unicodeName;
        if (id == kZip64ExtraId) {
            // Every value whose 32-bit field holds the marker must be in the field.
            size_t needed = 8 * ((item.header.uncompressedSize == kMax32) + (item.header.compressedSize == kMax32) +
                                 (item.header.localHeaderOffset == kMax32)) +
                            4 * (item.header.diskNumberStart == 0xFFFF);
            if (data.size() < needed)
                Fail(CheckProblem::BadDirectory, item.name);
            ApplyZip64Field(item, data);
        } else if (id == kUnicodeNameExtraId && DecodeUnicodeNameField(data, unicodeName)) {
            item.name = unicodeName;
        }
    }
    return true;
}

// The verdict of one part of the check, or of a read error in it.
ArchiveCheckResult Outcome(const std::function<void()> &part) {
    try {
        part();
    } catch (Verdict &verdict) {
        return std::move(verdict.result);
    } catch (const std::system_error &e) {
        ArchiveCheckResult r;
        r.problem = CheckProblem::ReadError;
        r.systemError = e.code().value();
        return r;
    }
    return {};
}

// The directory record at `in`'s position, whole. `previous` names the entry before it, for a record that is
// none.
TDirItem ReadRecord(ByteReader &in, const Directory &directory, const DirectoryEntry *previous, bool &paddedExtra) {
    TDirItem item;
    item.header = DecodeCentralHeader(in);
    if (!in.ok() || item.header.signature != kCentralHeaderSignature)
        Fail(CheckProblem::BadDirectory, previous ? directory.Name(*previous) : std::string());
    item.SetRawName(in.Bytes(item.header.nameLength));
    std::string extra = in.Bytes(item.header.extraLength);
    in.Skip(item.header.commentLength);
    if (!in.ok())
        Fail(CheckProblem::BadDirectory);
    item.name = directory.encoding->Decode(item.RawName(), (item.header.flags & kFlagUtf8) != 0);
    paddedExtra = !DecodeExtraFields(item, extra);
    const DirectoryPlace &place = directory.place;
    if ((item.header.uncompressedSize == kMax32 || item.header.compressedSize == kMax32 ||
         item.header.localHeaderOffset == kMax32) &&
        !item.zip64)
        Fail(CheckProblem::BadDirectory, item.name);
    if (item.header.diskNumberStart != 0 && !(item.header.diskNumberStart == 0xFFFF && item.diskNumberStart32 == 0))
        Fail(CheckProblem::BadDirectory, item.name);
    if (item.LocalHeaderOffset() > place.start - place.prefix)
        Fail(CheckProblem::EntryOutsideData, item.name);
    return item;
}

// The record starting `at` in the directory's bytes, checked, in its compact form.
DirectoryEntry ReadEntry(ByteReader &in, size_t at, const Directory &directory, const DirectoryEntry *previous) {
    DirectoryEntry entry;
    const TDirItem item = ReadRecord(in, directory, previous, entry.paddedExtra);
    entry.position = item.LocalHeaderOffset() + directory.place.prefix;
    entry.compressedSize = item.CompressedSize();
    entry.uncompressedSize = item.UncompressedSize();
    entry.record = static_cast<uint32_t>(at);
    entry.crc32 = item.header.crc32;
    entry.versionNeeded = item.header.versionNeeded;
    entry.flags = item.header.flags;
    entry.method = item.header.method;
    entry.time = item.header.time;
    entry.date = item.header.date;
    entry.nameLength = item.header.nameLength;
    entry.folder = IsFolder(item);
    return entry;
}

std::string Directory::Name(const DirectoryEntry &entry) const {
    const std::string_view all = Bytes();
    ByteReader in(all.data() + entry.record, all.size() - entry.record);
    bool padded = false;
    return ReadRecord(in, *this, nullptr, padded).name; // read once already: it does not fail now
}

// Where each of the `count` records starts, from their signatures and lengths alone; empty unless they fill the
// directory exactly (a directory that is not sound is read in one pass, which finds and names the fault).
std::vector<size_t> RecordStarts(std::string_view directory, uint64_t count) {
    std::vector<size_t> starts;
    starts.reserve(static_cast<size_t>(count) + 1);
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (directory.size() - at < kCentralHeaderSize || GetU32(directory.data() + at) != kCentralHeaderSignature)
            return {};
        starts.push_back(at);
        at += kCentralHeaderSize + size_t(GetU16(directory.data() + at + 28)) + GetU16(directory.data() + at + 30) +
              GetU16(directory.data() + at + 32);
        if (at > directory.size())
            return {};
    }
    if (at != directory.size())
        return {};
    starts.push_back(at);
    return starts;
}

// Reads and checks the directory; a large one is parsed in `threads` slices at once (its names and extra fields
// take a good part of the check's time before the entries can be handed out).
void ReadDirectory(Stream &stream, Directory &directory, size_t threads) {
    const DirectoryPlace &place = directory.place;
    const size_t size = static_cast<size_t>(place.size);
    {
        // Read the way the entries are (aligned windows filled without a copy), not into a zeroed string; kept in
        // a buffer of its own, which the entries' names point into.
        WindowReader reader(stream, place.start + place.size);
        const char *bytes = nullptr;
        reader.Get(place.start, size, bytes);
        directory.bytes = PageBuffer(std::max<size_t>(size, 1));
        std::copy(bytes, bytes + size, directory.bytes.data());
    }
    const std::string_view all = directory.Bytes();
    std::vector<size_t> starts;
    if (threads > 1 && place.count >= kParallelDirectoryMinimum)
        starts = RecordStarts(all, place.count);
    EntryList &entries = directory.entries;
    if (starts.empty()) {
        ByteReader in(all.data(), all.size());
        entries.reserve(static_cast<size_t>(place.count));
        for (uint64_t i = 0; i < place.count; ++i)
            entries.push_back(ReadEntry(in, in.position(), directory, entries.empty() ? nullptr : &entries.back()));
        if (in.remaining() != 0)
            Fail(CheckProblem::BadDirectory);
        return;
    }
    const size_t count = starts.size() - 1;
    entries.resize(count);
    std::vector<ArchiveCheckResult> verdicts(threads);
    auto slice = [&](size_t k) {
        verdicts[k] = Outcome([&] {
            const size_t first = count * k / threads, end = count * (k + 1) / threads;
            ByteReader in(all.data() + starts[first], starts[end] - starts[first]);
            for (size_t i = first; i < end; ++i)
                entries[i] = ReadEntry(in, starts[i], directory, nullptr);
        });
    };
    std::vector<std::thread> workers;
    size_t k = 1;
    for (; k < threads; ++k) {
        try {
            workers.emplace_back(slice, k);
        } catch (const std::system_error &) {
            break;
        }
    }
    for (size_t rest = k; rest < threads; ++rest)
        slice(rest); // no thread to be had: those slices are parsed here
    slice(0);
    for (std::thread &t : workers)
        t.join();
    for (ArchiveCheckResult &verdict : verdicts)
        if (!verdict.Valid())
            throw Verdict{std::move(verdict)};
}

// The sizes a local header gives, from its Zip64 field where a 32-bit field holds the marker.
bool LocalSizes(const CentralHeader &local, std::string_view extra, uint64_t &uncompressed, uint64_t &compressed) {
    uncompressed = local.uncompressedSize;
    compressed = local.compressedSize;
    if (local.uncompressedSize != kMax32 && local.compressedSize != kMax32)
        return true;
    ByteReader fields(extra);
    while (fields.remaining() >= 4) {
        uint16_t id = fields.U16();
        uint16_t size = fields.U16();
        std::string data = fields.Bytes(size);
        if (!fields.ok())
            return false;
        if (id != kZip64ExtraId)
            continue;
        // The local form holds both sizes, uncompressed first.
        if (data.size() < 16)
            return false;
        ByteReader values(data);
        uncompressed = values.U64();
        compressed = values.U64();
        return true;
    }
    return false;
}

// One entry of the directory, with what names it.
struct EntryRef {
    const Directory &directory;
    const DirectoryEntry &entry;
    std::string Name() const { return directory.Name(entry); }
    std::string_view RawName() const { return directory.RawName(entry); }
};

void CheckLocalHeader(const EntryRef &item, const CentralHeader &local, std::string_view name, std::string_view extra,
                      std::vector<CheckWarning> &warnings) {
    const DirectoryEntry &central = item.entry;
    auto disagree = [&item](HeaderField field) {
        ArchiveCheckResult r;
        r.problem = CheckProblem::HeaderDisagrees;
        r.entryName = item.Name();
        r.field = field;
        throw Verdict{std::move(r)};
    };
    if (local.versionNeeded != central.versionNeeded)
        disagree(HeaderField::Version);
    if (local.flags != central.flags)
        disagree(HeaderField::Flags);
    if (local.method != central.method)
        disagree(HeaderField::Method);
    // Readers take the time from the directory; some writers put another one in the local header.
    if (local.time != central.time || local.date != central.date)
        warnings.push_back({CheckWarningKind::LocalTimeDiffers, item.Name(), 0});
    if (name != item.RawName())
        disagree(HeaderField::Name);
    // With a data descriptor (written by other tools) the local header may leave CRC and sizes at 0.
    bool descriptor = (central.flags & kFlagDataDescriptor) != 0;
    uint64_t uncompressed = 0, compressed = 0;
    if (!LocalSizes(local, extra, uncompressed, compressed))
        disagree(HeaderField::UncompressedSize);
    if (local.crc32 != central.crc32 && !(descriptor && local.crc32 == 0))
        disagree(HeaderField::Crc);
    if (compressed != item.entry.compressedSize && !(descriptor && compressed == 0))
        disagree(HeaderField::CompressedSize);
    if (uncompressed != item.entry.uncompressedSize && !(descriptor && uncompressed == 0))
        disagree(HeaderField::UncompressedSize);
}

void SizeOrCrcFault(CheckProblem problem, const EntryRef &item, uint64_t expected, uint64_t actual) {
    ArchiveCheckResult r;
    r.problem = problem;
    r.entryName = item.Name();
    r.expected = expected;
    r.actual = actual;
    throw Verdict{std::move(r)};
}

// What one checking thread inflates with, made once for all its entries: an archive of small files would
// otherwise spend more time clearing these than inflating.
struct InflateScratch {
    std::unique_ptr<inflate_state> state = std::make_unique<inflate_state>(); // ~40 KiB of tables
    PageBuffer out{kInflateChunk};
};

// The entry's data bytes at `position`, as many of the `left` as the reader has at hand.
size_t NextBytes(WindowReader &reader, const EntryRef &item, uint64_t position, uint64_t left, const char *&bytes) {
    const size_t n = reader.GetSome(position, static_cast<size_t>(std::min<uint64_t>(kReadChunk, left)), bytes);
    if (n == 0)
        Fail(CheckProblem::EntryOutsideData, item.Name());
    return n;
}

// Runs the entry's data through inflate (or takes it as stored) and compares size and CRC-32 with the record.
// ISA-L's inflate and CRC: the check reads back every byte a run wrote, so its speed is a good part of the run's
// (zlib's inflate takes twice as long here). Its decoder is other code than the encoder that wrote the entries,
// and the tests read the same archives with unzip, 7-Zip and Python.
void CheckData(WindowReader &reader, const EntryRef &item, uint64_t dataStart, InflateScratch &scratch) {
    const uint64_t compressed = item.entry.compressedSize;
    const uint64_t expected = item.entry.uncompressedSize;
    uint32_t crc = 0;
    uint64_t produced = 0;
    const char *bytes = nullptr;

    if (item.entry.method == kMethodStored) {
        if (compressed != expected)
            SizeOrCrcFault(CheckProblem::WrongSize, item, expected, compressed);
        for (uint64_t done = 0; done < compressed;) {
            const size_t n = NextBytes(reader, item, dataStart + done, compressed - done, bytes);
            crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char *>(bytes), n);
            done += n;
        }
        produced = compressed;
    } else {
        inflate_state *state = scratch.state.get();
        isal_inflate_init(state);
        state->crc_flag = ISAL_DEFLATE; // raw deflate, as ZIP stores it
        auto *out = reinterpret_cast<unsigned char *>(scratch.out.data());
        bool ended = false;
        for (uint64_t done = 0; done < compressed && !ended;) {
            const size_t n = NextBytes(reader, item, dataStart + done, compressed - done, bytes);
            done += n;
            state->next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(bytes));
            state->avail_in = static_cast<uint32_t>(n);
            do {
                state->next_out = out;
                state->avail_out = static_cast<uint32_t>(kInflateChunk);
                const int status = isal_inflate(state);
                const size_t got = kInflateChunk - state->avail_out;
                crc = crc32_gzip_refl(crc, out, got);
                produced += got;
                if (produced > expected)
                    SizeOrCrcFault(CheckProblem::WrongSize, item, expected, produced);
                if (status < 0)
                    Fail(CheckProblem::BadCompressedData, item.Name());
                ended = state->block_state == ISAL_BLOCK_FINISH;
            } while (!ended && (state->avail_in > 0 || state->avail_out == 0));
            // The stream must end exactly with the entry's data: whole bytes still in the inflater's bit buffer
            // after the final block are data beyond it.
            const uint64_t leftover = state->avail_in + static_cast<uint64_t>(std::max(0, state->read_in_length) / 8);
            if (ended && (leftover > 0 || done < compressed))
                Fail(CheckProblem::BadCompressedData, item.Name());
        }
        if (!ended)
            Fail(CheckProblem::BadCompressedData, item.Name());
    }
    if (produced != expected)
        SizeOrCrcFault(CheckProblem::WrongSize, item, expected, produced);
    if (crc != item.entry.crc32)
        SizeOrCrcFault(CheckProblem::WrongCrc, item, item.entry.crc32, crc);
}

// The compressed bytes of a copied entry, by their CRC-32 against the one they had when they passed.
void CheckCopiedData(WindowReader &reader, const EntryRef &item, uint64_t dataStart, uint32_t expected) {
    const uint64_t compressed = item.entry.compressedSize;
    uint32_t crc = 0;
    const char *bytes = nullptr;
    for (uint64_t done = 0; done < compressed;) {
        const size_t n = NextBytes(reader, item, dataStart + done, compressed - done, bytes);
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char *>(bytes), n);
        done += n;
    }
    if (crc != expected)
        SizeOrCrcFault(CheckProblem::WrongCrc, item, expected, crc);
}

const TCopiedEntry *CopiedAt(const std::vector<TCopiedEntry> &copied, uint64_t position) {
    auto at = std::lower_bound(copied.begin(), copied.end(), position,
                               [](const TCopiedEntry &e, uint64_t p) { return e.localHeaderOffset < p; });
    return at != copied.end() && at->localHeaderOffset == position ? &*at : nullptr;
}

// Checks entries [begin, end) of the sorted list, reading forward through their part of the archive. `bound`
// is where the previous entry's data ended (or the archive proper starts); returns where the last one's ends.
uint64_t CheckRange(WindowReader &reader, InflateScratch &scratch, const Directory &directory, size_t begin, size_t end,
                    uint64_t bound, std::vector<CheckWarning> &warnings, const std::vector<TCopiedEntry> &copied) {
    for (size_t i = begin; i < end; ++i) {
        const DirectoryEntry &entry = directory.entries[i];
        const EntryRef item{directory, entry};
        const DirectoryPlace &place = directory.place;
        if (entry.position < bound)
            Fail(CheckProblem::EntryOutsideData, item.Name());
        const char *bytes = nullptr;
        if (!reader.Get(entry.position, kLocalHeaderSize, bytes))
            Fail(CheckProblem::BadLocalHeader, item.Name());
        ByteReader fixed(bytes, kLocalHeaderSize);
        CentralHeader local = DecodeLocalHeader(fixed);
        if (local.signature != kLocalHeaderSignature)
            Fail(CheckProblem::BadLocalHeader, item.Name());
        size_t variable = size_t(local.nameLength) + local.extraLength;
        if (!reader.Get(entry.position + kLocalHeaderSize, variable, bytes))
            Fail(CheckProblem::BadLocalHeader, item.Name());
        std::string_view name(bytes, local.nameLength);
        std::string_view extra(bytes + local.nameLength, local.extraLength);
        if (entry.paddedExtra)
            warnings.push_back({CheckWarningKind::PaddedExtraField, item.Name(), 0});
        CheckLocalHeader(item, local, name, extra, warnings);
        if (item.entry.flags & kFlagEncrypted) {
            ArchiveCheckResult r;
            r.problem = CheckProblem::Encrypted;
            r.entryName = item.Name();
            throw Verdict{std::move(r)};
        }
        if (item.entry.method != kMethodStored && item.entry.method != kMethodDeflate) {
            ArchiveCheckResult r;
            r.problem = CheckProblem::UnsupportedMethod;
            r.entryName = item.Name();
            r.value = item.entry.method;
            throw Verdict{std::move(r)};
        }
        uint64_t dataStart = entry.position + kLocalHeaderSize + variable;
        if (dataStart > place.start || item.entry.compressedSize > place.start - dataStart)
            Fail(CheckProblem::EntryOutsideData, item.Name());
        if (const TCopiedEntry *known = copied.empty() ? nullptr : CopiedAt(copied, entry.position))
            CheckCopiedData(reader, item, dataStart, known->dataCrc32);
        else
            CheckData(reader, item, dataStart, scratch);
        bound = dataStart + item.entry.compressedSize;
    }
    return bound;
}

// Where each part of the sorted entries starts, and where the last ends. Each part is a share of what is left
// to read (half of it per thread), but not under a floor, so parts shrink towards the end of the archive: how
// long an entry takes depends on how well it compressed, and equal parts left one thread working long after the
// other. Sizes are added as floating point: the directory's claims are not trusted not to overflow.
std::vector<size_t> PartStarts(const EntryList &entries, const DirectoryPlace &place, size_t threads) {
    auto weight = [&place](const DirectoryEntry &e) { // the bytes the entry's check reads
        return static_cast<double>(std::min<uint64_t>(e.compressedSize, place.start)) + kLocalHeaderSize +
               static_cast<double>(e.nameLength);
    };
    std::vector<size_t> first{0};
    if (threads > 1) {
        double left = 0;
        for (const DirectoryEntry &e : entries)
            left += weight(e);
        double inPart = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > first.back() && inPart >= std::max(left / double(2 * threads), kSmallestPart)) {
                first.push_back(i);
                left -= inPart;
                inPart = 0;
            }
            inPart += weight(entries[i]);
        }
    }
    first.push_back(entries.size());
    return first;
}

// Checks every entry in file order, so the archive is read front to back. The entries are cut into contiguous
// parts, which the threads (one per stream) take in file order as they become free. The verdict is the one a
// single pass gives: the first fault in file order. Parts after a known fault are not checked.
ArchiveCheckResult CheckEntries(const std::vector<Stream *> &streams, Directory &directory,
                                const std::vector<TCopiedEntry> &copied) {
    EntryList &entries = directory.entries;
    const DirectoryPlace &place = directory.place;
    auto inFileOrder = [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.position < b.position; };
    if (!std::is_sorted(entries.begin(), entries.end(), inFileOrder)) // as every archive this program writes is
        std::stable_sort(entries.begin(), entries.end(), inFileOrder);
    const std::vector<size_t> first = PartStarts(entries, place, streams.size());
    const size_t parts = first.size() - 1;
    std::vector<ArchiveCheckResult> results(parts);
    std::vector<std::vector<CheckWarning>> warnings(parts);
    std::vector<uint64_t> ends(parts, 0);
    std::atomic<size_t> next{0};
    std::atomic<size_t> firstFault{parts};
    auto work = [&](Stream *stream) {
        // Kept for all the thread's parts: fresh memory costs a page fault per page touched.
        WindowReader reader(*stream, place.start);
        InflateScratch scratch;
        for (size_t part; (part = next.fetch_add(1)) < parts && part < firstFault.load();) {
            // A later part starts where its first entry starts; the seams are checked once all parts are done.
            uint64_t bound = part == 0 ? place.prefix : entries[first[part]].position;
            reader.ReadAheadUpTo(part + 1 < parts ? entries[first[part + 1]].position : place.start);
            results[part] = Outcome([&] {
                ends[part] =
                    CheckRange(reader, scratch, directory, first[part], first[part + 1], bound, warnings[part], copied);
            });
            if (!results[part].Valid()) {
                for (size_t known = firstFault.load(); part < known && !firstFault.compare_exchange_weak(known, part);)
                    ;
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < streams.size() && i < parts; ++i) {
        try {
            threads.emplace_back(work, streams[i]);
        } catch (const std::system_error &) {
            break; // fewer threads: the others take more parts
        }
    }
    work(streams[0]);
    for (std::thread &t : threads)
        t.join();
    // Every part before the first fault was checked: parts are taken in order and only later ones are skipped.
    ArchiveCheckResult verdict;
    for (size_t part = 0; part < parts; ++part) {
        if (part > 0 && ends[part - 1] > entries[first[part]].position) {
            verdict.problem = CheckProblem::EntryOutsideData;
            verdict.entryName = directory.Name(entries[first[part]]);
            break;
        }
        verdict.warnings.insert(verdict.warnings.end(), warnings[part].begin(), warnings[part].end());
        if (!results[part].Valid()) {
            results[part].warnings = std::move(verdict.warnings);
            return results[part];
        }
    }
    return verdict;
}

ArchiveCheckResult CheckWithStreams(const std::vector<Stream *> &streams, const NameEncoding &encoding,
                                    const std::vector<TCopiedEntry> &copied) {
    uint64_t entries = 0, files = 0;
    Directory directory;
    directory.encoding = &encoding;
    std::vector<CheckWarning> warnings;
    ArchiveCheckResult result = Outcome([&] {
        directory.place = LocateDirectory(*streams[0], warnings);
        ReadDirectory(*streams[0], directory, streams.size());
        entries = directory.entries.size();
        files = static_cast<uint64_t>(std::count_if(directory.entries.begin(), directory.entries.end(),
                                                    [](const DirectoryEntry &e) { return !e.folder; }));
    });
    if (result.Valid())
        result = CheckEntries(streams, directory, copied);
    result.warnings.insert(result.warnings.begin(), warnings.begin(), warnings.end());
    result.entries = entries;
    result.files = files;
    return result;
}

} // namespace

ArchiveCheckResult CheckArchive(Stream &stream, const NameEncoding &encoding, const std::vector<TCopiedEntry> &copied) {
    return CheckWithStreams({&stream}, encoding, copied);
}

ArchiveCheckResult CheckArchiveFile(const std::filesystem::path &archive, bool fromDisk, const NameEncoding &encoding,
                                    const std::vector<TCopiedEntry> &copied) {
    ReadOnlyFile file;
    if (!file.Open(archive, fromDisk)) {
        ArchiveCheckResult r;
        r.problem = CheckProblem::CannotOpen;
        r.systemError = errno;
        return r;
    }
    // One reader per core (at most four), each with a position and a buffer of its own.
    std::vector<std::unique_ptr<ReadOnlyFile>> others;
    std::vector<Stream *> streams{&file};
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxCheckThreads);
    for (unsigned i = 1; i < cores; ++i) {
        auto other = file.Another();
        if (!other)
            break;
        others.push_back(std::move(other));
        streams.push_back(others.back().get());
    }
    ArchiveCheckResult result = CheckWithStreams(streams, encoding, copied);
    file.DropPagesRead();
    return result;
}

} // namespace tarvo::zip
