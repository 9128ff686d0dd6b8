// The restore's directory reader on broken input: what is not a directory is refused with a reason (never a
// crash, never a read past the file, never an allocation the file's size does not back); an entry whose data is
// damaged or cut is named by the entry reader, which hands no byte past the recorded size.
#include "zip/StoredEntries.h"
#include "zip/ByteBuffer.h"
#include "zip/EntryReader.h"
#include "zip/ZipRecords.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::zip;

namespace {

// Two stored entries, as a small writer lays them out: "a.txt" = "alfa", "b.txt" = "beta beta".
std::string TwoEntries() {
    // The archive bytes grow in `zip` (each local header, name and data in turn), while
    // `directory` collects the matching central headers to be appended after the last entry.
    std::string zip, directory;
    auto add = [&](const std::string &name, const std::string &data) {
        CentralHeader h;
        h.signature = kCentralHeaderSignature;
        h.versionMadeBy = h.versionNeeded = 20;
        h.method = kMethodStored;
        h.crc32 = 0;
        h.compressedSize = h.uncompressedSize = static_cast<uint32_t>(data.size());
        h.nameLength = static_cast<uint16_t>(name.size());
        // The offset is the archive length before this entry: 0 for "a.txt", then 30 + 5 + 4 = 39
        // for "b.txt".
        h.localHeaderOffset = static_cast<uint32_t>(zip.size());
        // CRC-32 of the data: computed the slow way, the test does not trust the reader's.
        uint32_t crc = 0xFFFFFFFF;
        // Bitwise reflected CRC-32: `0u - (crc & 1)` is all ones only when the low bit is set, so
        // the polynomial is XORed in only then.
        for (unsigned char c : data) {
            crc ^= c;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        h.crc32 = ~crc;
        std::string local = EncodeLocalHeader(h);
        // The local header is encoded from the central header, whose signature is the central one,
        // so the local signature is written over it.
        PutU32(local.data(), kLocalHeaderSignature);
        zip += local + name + data;
        directory += EncodeCentralHeader(h) + name;
    };
    add("a.txt", "alfa");
    add("b.txt", "beta beta");
    EndRecord end;
    end.signature = kEndRecordSignature;
    end.entriesOnDisk = end.totalEntries = 2;
    end.directorySize = static_cast<uint32_t>(directory.size());
    // The directory starts right after the second entry: 39 + 30 + 5 + 9 = 83.
    end.directoryOffset = static_cast<uint32_t>(zip.size());
    return zip + directory + EncodeEndRecord(end);
}

// Collects the entry's bytes through a sink that appends each chunk and returns true, so the read
// runs to the end; the outcome goes to `result`.
std::string Read(const std::string &bytes, const TStoredEntries &entries, size_t i, EntryReadResult &result) {
    MemoryStream stream(bytes);
    EntryScratch scratch;
    std::string out;
    result = ReadEntryData(
        stream, entries.entries[i], entries.dataEnd,
        [&](const char *b, size_t n) {
            out.append(b, n);
            return true;
        },
        scratch);
    return out;
}

TEST(StoredEntries, ASoundArchiveReadsBack) {
    const std::string bytes = TwoEntries();
    MemoryStream stream(bytes);
    const TStoredEntries entries = ReadStoredEntries(stream);
    ASSERT_EQ(entries.entries.size(), 2u);
    EXPECT_TRUE(entries.warnings.empty());
    EntryReadResult result;
    EXPECT_EQ(Read(bytes, entries, 1, result), "beta beta");
    EXPECT_EQ(result, EntryReadResult::Ok);
}

TEST(StoredEntries, BrokenDirectoriesAreRefusedWithAReason) {
    const std::string good = TwoEntries();
    // This is the offset of the end record; the cases below patch its fields: entry counts at +8
    // and +10, directory size at +12, directory offset at +16.
    const size_t end = good.size() - kEndRecordSize;
    struct Case {
        const char *what;
        std::function<std::string()> bytes;
    } cases[] = {
        {"empty file", [] { return std::string(); }},
        {"no end record", [&] { return good.substr(0, end); }},
        {"directory size past the start of the file",
         [&] {
             std::string z = good;
             // The recorded directory size is far larger than the 83 bytes before it.
             PutU32(z.data() + end + 12, 0x7FFFFFFF);
             return z;
         }},
        {"more entries than the directory can hold",
         [&] {
             std::string z = good;
             // Only two central headers fit in the directory, far fewer than 0xFFF0.
             PutU16(z.data() + end + 8, 0xFFF0);
             PutU16(z.data() + end + 10, 0xFFF0);
             return z;
         }},
        {"directory signature gone",
         [&] {
             std::string z = good;
             // The directory offset points at the first central header, so this overwrites the
             // first byte of its signature.
             z[GetU32(z.data() + end + 16)] = 'X';
             return z;
         }},
        {"a name longer than the directory",
         [&] {
             std::string z = good;
             // Offset 28 of a central header is its name length; 0xFFFF runs far past the
             // directory.
             PutU16(z.data() + GetU32(z.data() + end + 16) + 28, 0xFFFF);
             return z;
         }},
        {"a Zip64 locator without its record",
         [&] {
             Zip64Locator locator;
             locator.signature = kZip64LocatorSignature;
             locator.endRecordOffset = 0xFFFFFFFFFFFF;
             // The locator is placed just before the end record, where readers look for it, and
             // points far past the file.
             return good.substr(0, end) + EncodeZip64Locator(locator) + good.substr(end);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = c.bytes();
        MemoryStream stream(bytes);
        // Every case must end in this exception, not in a crash or a partial result.
        EXPECT_THROW(ReadStoredEntries(stream), DirectoryError);
    }
}

TEST(StoredEntries, DamagedOrCutDataIsNamedByTheEntryReader) {
    const std::string good = TwoEntries();
    MemoryStream stream(good);
    TStoredEntries entries = ReadStoredEntries(stream);
    EntryReadResult result;

    std::string flipped = good;
    // The first "beta" is the data of "b.txt"; the size is unchanged, so only the CRC can catch
    // it.
    flipped[flipped.find("beta")] = 'B';
    Read(flipped, entries, 1, result);
    EXPECT_EQ(result, EntryReadResult::WrongCrc);

    TStoredEntries lying = entries;
    lying.entries[0].compressedSize = lying.entries[0].uncompressedSize = 1 << 20; // runs into the directory
    // The read hands out no byte at all.
    EXPECT_EQ(Read(good, lying, 0, result), "");
    EXPECT_EQ(result, EntryReadResult::BadLocalHeader);

    lying = entries;
    // Offset 3 lies inside the first local header, so there is no signature there.
    lying.entries[1].localHeaderPosition = 3; // no local header there
    Read(good, lying, 1, result);
    EXPECT_EQ(result, EntryReadResult::BadLocalHeader);

    lying = entries;
    lying.entries[0].method = 99;
    Read(good, lying, 0, result);
    EXPECT_EQ(result, EntryReadResult::UnsupportedMethod);
}

} // namespace
