// The exact bytes of the records the archiver writes: headers, extra fields, end records, deflate blocks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"
#include "tests/support/ArchiveFixture.h"
#include "zip/Compressor.h"
#include "zip/ZipDirManager.h"
#include "zip/ZipRecords.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

// Reads a 16- or 32-bit field at a byte offset into the archive bytes. The offset must lie inside
// b.
uint16_t U16At(const std::string &b, size_t at) {
    return GetU16(b.data() + at);
}
uint32_t U32At(const std::string &b, size_t at) {
    return GetU32(b.data() + at);
}

// Archives the files of a folder without paths, with the program's settings.
std::string ArchiveOf(const fs::path &folder, const fs::path &archive, TZip64Mode mode = TZip64Mode::z64Auto,
                      unsigned threads = 1) {
    // The threads value goes to CompressionThreads. The block test passes 1 and 0 and expects the
    // same bytes from both.
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, folder);
    zip.Options.StorePath = TZipStorePathMode::spNoPath;
    zip.Zip64Mode = mode;
    zip.CompressionThreads = threads;
    AddFolder(zip);
    return ReadFileBytes(archive);
}

// Raw deflate as the archiver must produce it at its level 1: blocks of 512 KiB, each deflated on its own with
// the last 32 KiB of the block before as its dictionary, a sync flush after every block but the last.
std::string ExpectedDeflate(const std::string &data) {
    BlockDeflater deflater;
    std::string out;
    BlockBytes block;
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.data());
    size_t done = 0;
    do {
        // Example with 524289 bytes: the first call has n = 524288, no dictionary, and is not
        // final. The second has n = 1, a dictionary of 32768, and is final. The do-while still
        // makes one final call with n = 0 for empty data.
        const size_t n = std::min<size_t>(524288, data.size() - done);
        const size_t dictionary = std::min<size_t>(done, 32768);
        deflater.Deflate(1, bytes + done - dictionary, dictionary, bytes + done, n, done + n == data.size(), block);
        out.append(reinterpret_cast<const char *>(block.data()), block.size());
        done += n;
    } while (done < data.size());
    return out;
}

// Inflates raw deflate data; counts the sync-flush markers (empty stored blocks) it passes.
std::string InflateRaw(const std::string &raw, int *syncMarkers) {
    z_stream z{};
    // A window of -15 means raw deflate with no zlib header or trailer.
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    std::string out;
    char buffer[65536];
    int rc = Z_OK;
    *syncMarkers = 0;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        // Z_BLOCK makes inflate return at each block boundary, where data_type has bit 7 set. This
        // lets the bytes consumed just before that point be checked.
        rc = inflate(&z, Z_BLOCK);
        out.append(buffer, sizeof buffer - z.avail_out);
        // At a block boundary right after a stored block of length 0 (00 00 FF FF) we count a marker.
        size_t at = raw.size() - z.avail_in;
        if ((z.data_type & 128) && at >= 4 && raw.compare(at - 4, 4, std::string("\x00\x00\xFF\xFF", 4)) == 0)
            ++*syncMarkers;
    }
    inflateEnd(&z);
    // Any error ends the loop without Z_STREAM_END, and a placeholder is returned that never
    // equals real content.
    return rc == Z_STREAM_END ? out : "<inflate failed>";
}

// Each test gets its own temporary directory, with the source folder already created and the
// archive path inside it.
class ByteLayout : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path folder = tmp / "src";
    fs::path archive = tmp / "a.zip";
    void SetUp() override { fs::create_directories(folder); }
};

TEST_F(ByteLayout, RelatorioWithOemNameAndUnicodeField) {
    std::string content = TextBytes(1000, 3);
    WriteFileBytes(folder / "Relatório.txt", content);
    std::string b = ArchiveOf(folder, archive);

    const std::string oemName = "Relat\xA2rio.txt"; // ó is 0xA2 in CP850
    // The expected Unicode field is a 12-byte header taken as given, followed by the 13 name
    // characters at two bytes each: 12 + 13 × 2 = 38.
    std::string unicode("\x4E\x55\x22\x00NUCX\x0D\x00\x00\x00", 12);
    for (char c : std::string("Relat"))
        unicode += std::string{c, '\0'};
    unicode += std::string("\xF3\x00", 2);
    for (char c : std::string("rio.txt"))
        unicode += std::string{c, '\0'};
    ASSERT_EQ(unicode.size(), 38u);

    // Local header.
    EXPECT_EQ(U32At(b, 0), kLocalHeaderSignature);
    // Version needed is 20, flags are 0, and the method is 8 (deflate).
    EXPECT_EQ(U16At(b, 4), 20);
    EXPECT_EQ(U16At(b, 6), 0);
    EXPECT_EQ(U16At(b, 8), 8);
    EXPECT_EQ(U32At(b, 14), crc32(0, reinterpret_cast<const Bytef *>(content.data()), content.size()));
    std::string data = ExpectedDeflate(content);
    EXPECT_EQ(U32At(b, 18), data.size());
    EXPECT_EQ(U32At(b, 22), 1000u);
    // The name length of 13 is the one-byte OEM name, and the extra length is the 38-byte field
    // above. So the data starts at 30 + 13 + 38 = 81.
    EXPECT_EQ(U16At(b, 26), 13);
    EXPECT_EQ(U16At(b, 28), 38);
    EXPECT_EQ(b.substr(30, 13), oemName);
    EXPECT_EQ(b.substr(43, 38), unicode);
    EXPECT_EQ(b.substr(81, data.size()), data);

    // Central header.
    size_t c = 81 + data.size();
    EXPECT_EQ(U32At(b, c), kCentralHeaderSignature);
    // In the central header, version made by and version needed are both 20.
    EXPECT_EQ(U16At(b, c + 4), 20);
    EXPECT_EQ(U16At(b, c + 6), 20);
    EXPECT_EQ(b.substr(c + 8, 20), b.substr(6, 20)); // flags to sizes as in the local header
    EXPECT_EQ(U16At(b, c + 28), 13);
    EXPECT_EQ(U16At(b, c + 30), 38);
    EXPECT_EQ(U16At(b, c + 32), 0);
    // The external attributes are 0x20, and the local header offset is 0 because the only entry
    // starts the file.
    EXPECT_EQ(U32At(b, c + 38), 0x20u);
    EXPECT_EQ(U32At(b, c + 42), 0u);
    EXPECT_EQ(b.substr(c + 46, 13), oemName);
    EXPECT_EQ(b.substr(c + 59, 38), unicode);

    // End record.
    size_t e = c + 46 + 13 + 38;
    // The single central header is 46 + 13 + 38 = 97 bytes. That is the directory size checked at
    // e + 12, and the directory offset must equal c.
    ASSERT_EQ(b.size(), e + 22);
    // The end record holds its signature, two zero disk numbers, and an entry count of 1 both for
    // this disk and in total.
    std::string end("PK\x05\x06\0\0\0\0\x01\0\x01\0", 12);
    EXPECT_EQ(b.substr(e, 12), end);
    EXPECT_EQ(U32At(b, e + 12), 97u);
    EXPECT_EQ(U32At(b, e + 16), c);
    EXPECT_EQ(U16At(b, e + 20), 0);

    // Python reads the entries without comparing files, and unzip then tests the archive.
    auto names = PythonReadBack(archive, {});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

TEST_F(ByteLayout, FolderAndEmptyFileAreStoredWithoutData) {
    fs::create_directories(folder / "Sub");
    WriteFileBytes(folder / "Sub" / "vazio", "");
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, folder);
    zip.Options.StorePath = TZipStorePathMode::spRelativePath;
    AddFolder(zip);
    std::string b = ReadFileBytes(archive);
    // Folder "Sub/" first.
    EXPECT_EQ(U16At(b, 6), 2);   // flags
    EXPECT_EQ(U16At(b, 8), 0);   // method
    EXPECT_EQ(U32At(b, 14), 0u); // CRC
    EXPECT_EQ(U32At(b, 18), 0u);
    EXPECT_EQ(U32At(b, 22), 0u);
    EXPECT_EQ(U16At(b, 26), 4);
    // 12 + 2 × 4 = 20, the same sizing as the Unicode field of the single-file test.
    EXPECT_EQ(U16At(b, 28), 2 * 4 + 12); // only the Unicode name field
    EXPECT_EQ(b.substr(30, 4), "Sub/");
    // The empty file follows directly: no data, method rewritten to 0.
    size_t f = 30 + 4 + 20;
    EXPECT_EQ(U32At(b, f), kLocalHeaderSignature);
    EXPECT_EQ(U16At(b, f + 6), 0);
    EXPECT_EQ(U16At(b, f + 8), 0);
    EXPECT_EQ(U32At(b, f + 14), 0u);
    EXPECT_EQ(U32At(b, f + 18), 0u);
    EXPECT_EQ(U32At(b, f + 22), 0u);
    EXPECT_EQ(b.substr(f + 30, 9), "Sub/vazio");
    EXPECT_EQ(U32At(b, f + 30 + 9 + 30), kCentralHeaderSignature);
    // Central: folder attribute and the empty file's method.
    size_t c = f + 30 + 9 + 30;
    EXPECT_EQ(U32At(b, c + 38) & 0x10, 0x10u);
    // The second central header follows the folder's 46 + 4 + 20 bytes, and offset 10 in it is the
    // method.
    size_t c2 = c + 46 + 4 + 20;
    EXPECT_EQ(U16At(b, c2 + 10), 0);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// Blocks: one block is one final deflate call; one byte more makes two calls, the first ending with a sync flush.
// Compressed on the caller's thread or by the compressing threads, the bytes are the same.
TEST_F(ByteLayout, DeflateBlocksAtTheBlockSize) {
    for (unsigned threads : {1u, 0u}) {
        // The sizes are one byte, exactly one block, one byte over a block, and two blocks plus
        // one byte.
        for (size_t size : {size_t(1), size_t(524288), size_t(524289), size_t(1048577)}) {
            SCOPED_TRACE(std::to_string(size) + " bytes, threads " + std::to_string(threads));
            fs::remove_all(folder);
            fs::create_directories(folder);
            fs::remove(archive);
            std::string content = TextBytes(size, 11);
            WriteFileBytes(folder / "f.bin", content);
            std::string b = ArchiveOf(folder, archive, TZip64Mode::z64Auto, threads);
            // The name f.bin is 5 bytes and its extra field is 12 + 2 × 5 bytes, so the data
            // begins at 30 + 5 + 22 = 57. The compressed size at offset 18 gives the data's
            // length.
            size_t start = 30 + 5 + 2 * 5 + 12;
            std::string data = b.substr(start, U32At(b, 18));
            EXPECT_TRUE(data == ExpectedDeflate(content));
            // One raw deflate stream; every block but the last ends with a sync flush.
            int markers = 0;
            EXPECT_TRUE(InflateRaw(data, &markers) == content);
            // (size − 1) / 524288 is the number of non-final blocks: 0 for 1 and 524288 bytes, 1
            // for 524289, and 2 for 1048577. It is checked only as a lower bound.
            EXPECT_GE(markers, static_cast<int>((size - 1) / 524288));
            std::string output;
            EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
        }
    }
}

TEST_F(ByteLayout, Zip64AlwaysGivesEveryFileLocalAndCentralZip64Fields) {
    std::string content = TextBytes(5000, 4);
    WriteFileBytes(folder / "a.txt", content);
    fs::create_directories(folder / "d");
    std::string b = ArchiveOf(folder, archive, TZip64Mode::z64Always);
    // a.txt
    EXPECT_EQ(U16At(b, 4), 45);
    EXPECT_EQ(U32At(b, 18), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(b, 22), 0xFFFFFFFFu);
    EXPECT_EQ(U16At(b, 28), 20 + 2 * 5 + 12);
    // The Zip64 field starts right after the 5-byte name, with tag 1 and length 16. The
    // uncompressed and compressed sizes follow as 64-bit values, and only their low halves are
    // checked here.
    EXPECT_EQ(U16At(b, 30 + 5), 1);
    EXPECT_EQ(U16At(b, 30 + 5 + 2), 16);
    uint64_t csize = GetU32(b.data() + 30 + 5 + 12);
    EXPECT_EQ(GetU32(b.data() + 30 + 5 + 4), 5000u);
    EXPECT_EQ(csize, ExpectedDeflate(content).size());

    // Reopening reads the directory back. The header fields keep the 0xFFFFFFFF markers, while the
    // accessors return the real values from the Zip64 field.
    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Open();
    ASSERT_EQ(zip.Count(), 2);
    const TDirItem &file = zip.Item(0);
    EXPECT_TRUE(file.zip64);
    EXPECT_EQ(file.header.versionNeeded, 45);
    EXPECT_EQ(file.header.uncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(file.header.compressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(file.header.localHeaderOffset, 0xFFFFFFFFu);
    EXPECT_EQ(file.UncompressedSize(), 5000u);
    EXPECT_EQ(file.LocalHeaderOffset(), 0u);
    // The file's central field holds both sizes and its offset: 4 + 3 × 8 = 28 bytes.
    EXPECT_EQ(EncodeCentralZip64Field(file).size(), 4u + 24u);
    // The folder has no sizes to give, only its offset.
    const TDirItem &dir = zip.Item(1);
    EXPECT_EQ(dir.header.uncompressedSize, 0u);
    EXPECT_EQ(dir.header.localHeaderOffset, 0xFFFFFFFFu);
    EXPECT_EQ(EncodeCentralZip64Field(dir).size(), 4u + 8u);
    zip.Close();
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
    EXPECT_EQ(PythonReadBack(archive, folder).size(), 2u);
}

TEST_F(ByteLayout, CentralZip64FieldHoldsOnlyTheMarkedValues) {
    TDirItem item;
    // An item with no marked fields encodes to an empty string.
    EXPECT_EQ(EncodeCentralZip64Field(item), "");
    item.SetUncompressedSize(0x100000000ull, true);
    item.SetLocalHeaderOffset(7, true);
    item.header.diskNumberStart = 0xFFFF;
    item.diskNumberStart32 = 3;
    std::string f = EncodeCentralZip64Field(item);
    // The uncompressed size, the offset and a disk number set to 0xFFFF give length 20 = 8 + 8 +
    // 4, in the order size, offset, disk. 0x100000000 reads as a low half of 0 and a high half of
    // 1.
    ASSERT_EQ(f.size(), 4u + 8 + 8 + 4);
    EXPECT_EQ(U16At(f, 0), 1);
    EXPECT_EQ(U16At(f, 2), 20);
    EXPECT_EQ(GetU32(f.data() + 4), 0u);
    EXPECT_EQ(GetU32(f.data() + 8), 1u);
    EXPECT_EQ(GetU32(f.data() + 12), 7u);
    EXPECT_EQ(GetU32(f.data() + 20), 3u);
    TDirItem back;
    // back has all-ones markers in the matching header fields, and the test expects all three
    // values to be filled from the field.
    back.header.uncompressedSize = back.header.localHeaderOffset = kMax32;
    back.header.diskNumberStart = 0xFFFF;
    ApplyZip64Field(back, f.substr(4));
    EXPECT_EQ(back.uncompressedSize64, 0x100000000ull);
    EXPECT_EQ(back.localHeaderOffset64, 7u);
    EXPECT_EQ(back.diskNumberStart32, 3u);
}

// 65534 entries need no Zip64 end records; 65535 do, and the 16-bit counts show 0xFFFF.
TEST_F(ByteLayout, EndRecordsAtTheEntryCountLimit) {
    for (int count : {65534, 65535}) {
        SCOPED_TRACE(count);
        MemoryStream stream;
        // A bare directory manager over a memory stream. Each item is named by its index and
        // carries no data.
        TZipDirManager manager(stream, NameEncoding{});
        TZipDirArray &dir = manager.Directory();
        for (int i = 0; i < count; ++i) {
            TDirItem item;
            item.name = std::to_string(i);
            item.header.externalAttributes = 0x20;
            dir.Add(item);
        }
        manager.WriteDirectory();
        const std::string &b = stream.Bytes();
        // The end record is the last 22 bytes. When a Zip64 locator exists, it sits 20 bytes
        // before the end record.
        size_t e = b.size() - 22;
        EXPECT_EQ(U32At(b, e), kEndRecordSignature);
        bool zip64 = U32At(b, e - 20) == kZip64LocatorSignature;
        if (count == 65534) {
            EXPECT_FALSE(zip64);
            EXPECT_EQ(U16At(b, e + 10), 65534);
        } else {
            ASSERT_TRUE(zip64);
            EXPECT_EQ(U16At(b, e + 8), 0xFFFF);
            EXPECT_EQ(U16At(b, e + 10), 0xFFFF);
            // The Zip64 end record here is 56 bytes, so it starts 76 bytes before the end record.
            // Its size field of 44 is 56 − 12, the bytes after the signature and the size field
            // itself.
            size_t z = e - 20 - 56;
            EXPECT_EQ(U32At(b, z), kZip64EndRecordSignature);
            EXPECT_EQ(GetU32(b.data() + z + 4), 44u);
            EXPECT_EQ(U16At(b, z + 12), 45);
            EXPECT_EQ(U16At(b, z + 14), 45);
            EXPECT_EQ(GetU32(b.data() + z + 32), 65535u); // total entries
            EXPECT_EQ(GetU32(b.data() + z + 40), z);      // directory size (offset 0)
            EXPECT_EQ(GetU32(b.data() + e - 20 + 8), z);  // locator points at the record
            // The locator's total disk count is 1.
            EXPECT_EQ(GetU32(b.data() + e - 20 + 16), 1u);
        }
        // Read back.
        TZipDirManager reader(stream, NameEncoding{});
        // A reader on the same stream must find every entry without rebuilding the directory.
        reader.ReadDirectory();
        EXPECT_EQ(reader.Directory().Count(), count);
        EXPECT_FALSE(reader.WasRebuilt());
    }
}

TEST_F(ByteLayout, FileOfExactly4GiBMinusOneNeedsZip64AndIsRefusedWhenDisabled) {
    int fd = ::open((folder / "grande.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the size to 0xFFFFFFFF bytes without writing any data. The test expects this
    // size to need Zip64.
    ASSERT_EQ(ftruncate(fd, 0xFFFFFFFFll), 0);
    ::close(fd);
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, folder);
    zip.Zip64Mode = TZip64Mode::z64Disabled;
    int failure = 0;
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &, TZipProcessOperation, int nativeError, int,
                                   const std::string &message, TZipAction &) {
        failure = nativeError;
        EXPECT_EQ(message, "abzpr1: Cannot compress file '" + (folder / "grande.bin").string() +
                               "'. Zip64 mode is not enabled - Native error: 00043");
    };
    AddFolder(zip);
    EXPECT_EQ(failure, 43);
    // Only an empty 22-byte end record remains, since the one file was refused.
    EXPECT_EQ(ReadFileBytes(archive).size(), 22u);
}

TEST(ZipErrors, MessageTable) {
    struct Case {
        int native;
        std::vector<std::string> args;
        std::string component;
        int errorCode;
        std::string message;
    };
    // Native codes are printed zero-padded to five digits, and a component name adds a "name: "
    // prefix. An unknown code gives "Unknown error" with error code 0.
    const Case cases[] = {
        {33, {"/d/a.txt"}, "abzpr1", 12, "abzpr1: Cannot open file \"/d/a.txt\" - Native error: 00033"},
        {34,
         {"10", "4"},
         "abzpr1",
         17,
         "abzpr1: Invalid compressed size, rfs.size = 10, count = 4 - Native error: 00034"},
        {61, {"/x"}, "", 36, "File name is too long: \r\n\"/x\" - Native error: 00061"},
        {2, {}, "", 1, "Index out of bounds - Native error: 00002"},
        {58, {}, "", 34, "Hashed list of file names is invalid - Native error: 00058"},
        {35, {}, "z", 18, "z: Invalid archive file. - Native error: 00035"},
        {999, {}, "", 0, "Unknown error - Native error: 00999"},
    };
    for (const Case &c : cases) {
        EZipException e(c.native, c.args, c.component);
        EXPECT_EQ(e.ErrorCode(), c.errorCode);
        EXPECT_EQ(e.NativeError(), c.native);
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

} // namespace
