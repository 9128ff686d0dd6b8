// Storing entries: compression settings, stored entries, sources shared with other openers, and files of
// 4 GiB and more in Zip64 form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"
#include "tests/support/ArchiveFixture.h"
#include "zip/ZipRecords.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

class Storage : public ArchiverTest {
protected:
    void SetUp() override {
        ArchiverTest::SetUp();
        zip.Options.StorePath = TZipStorePathMode::spNoPath;
    }
};

TEST_F(Storage, CompressionLevelAndModeSetEachOther) {
    struct Case {
        int mode;
        TZipCompressionLevel level;
    };
    for (Case c : {Case{0, TZipCompressionLevel::clNone}, Case{3, TZipCompressionLevel::clFastest},
                   Case{4, TZipCompressionLevel::clNormal}, Case{9, TZipCompressionLevel::clMax}}) {
        zip.SetCompressionMode(c.mode);
        EXPECT_EQ(zip.CompressionLevel(), c.level);
    }
    zip.SetCompressionLevel(TZipCompressionLevel::clNormal);
    EXPECT_EQ(zip.CompressionMode(), 6);
    try {
        zip.SetCompressionMode(10);
        FAIL();
    } catch (const EZipException &e) {
        EXPECT_EQ(e.NativeError(), 5);
        EXPECT_EQ(e.ErrorCode(), 2);
    }
}

TEST_F(Storage, ModeZeroAndNoCompressionMasksStoreTheBytesUnchanged) {
    std::string text = TextBytes(100000, 1);
    WriteFileBytes(src / "foto.jpg", text);
    WriteFileBytes(src / "nota.txt", text);
    zip.NoCompressionMasks = {"*.jpg"};
    AddFolder(zip);
    zip.Open();
    ASSERT_EQ(zip.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TDirItem &item = zip.Item(i);
        bool jpg = item.name == "foto.jpg";
        EXPECT_EQ(item.header.method, jpg ? 0 : 8) << item.name;
        EXPECT_EQ(item.CompressedSize() == text.size(), jpg) << item.name;
    }
    zip.Close();
    std::string b = ReadFileBytes(archive);
    EXPECT_NE(b.find(text), std::string::npos);
    EXPECT_EQ(PythonReadBack(archive, src).size(), 2u);

    fs::remove(archive);
    zip.NoCompressionMasks.clear();
    zip.SetCompressionMode(0);
    AddFolder(zip);
    zip.Open();
    for (int i = 0; i < zip.Count(); ++i)
        EXPECT_EQ(zip.Item(i).header.method, 0);
    zip.Close();
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// A source another opener holds without letting others read cannot be opened (native code 33); one it
// shares for reading is stored.
TEST_F(Storage, SourcesHeldByOtherOpenersFollowTheirShareModes) {
    WriteFileBytes(src / "livre.txt", "livre");
    WriteFileBytes(src / "preso.txt", "preso");
    auto shared = FileStream::Open(src / "livre.txt", FileAccess::ReadWrite, {true, false});
    auto exclusive = FileStream::Open(src / "preso.txt", FileAccess::ReadWrite, {false, false});
    std::vector<std::string> failed;
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &name, TZipProcessOperation, int nativeError, int,
                                   const std::string &, TZipAction &) {
        EXPECT_EQ(nativeError, 33);
        failed.push_back(name);
    };
    AddFolder(zip);
    EXPECT_EQ(failed, (std::vector<std::string>{(src / "preso.txt").string()}));
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"livre.txt"}));
}

TEST_F(Storage, CloseCommitsAPendingTransaction) {
    WriteFileBytes(src / "a.txt", "a");
    zip.Open(TZipOpenMode::zoCreate);
    zip.BeginUpdate();
    zip.BeginUpdate();
    zip.AddFromMasks(); // nested in the two updates above: nothing written yet
    EXPECT_EQ(ReadFileBytes(archive).size(), 0u);
    zip.Close();
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
}

// A sparse file of 4 GiB and more: both 32-bit sizes of the local header hold 0xFFFFFFFF (readers take
// the sizes from the local Zip64 field only when both point there), central Zip64 field, version 45.
TEST_F(Storage, HeavyFileOfMoreThan4GiBIsWrittenInZip64Form) {
    const uint64_t size = 0x100000000ull + 12345;
    {
        int fd = ::open((src / "grande.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        ASSERT_EQ(pwrite(fd, "fim", 3, static_cast<off_t>(size - 3)), 3);
        ::close(fd);
    }
    WriteFileBytes(src / "pequeno.txt", "depois do grande");
    AddFolder(zip);

    std::string head = ReadFileBytes(archive).substr(0, 30 + 10 + 20);
    EXPECT_EQ(GetU16(head.data() + 4), 45);
    EXPECT_EQ(GetU32(head.data() + 18), 0xFFFFFFFFu);
    EXPECT_EQ(GetU32(head.data() + 22), 0xFFFFFFFFu);
    EXPECT_EQ(GetU16(head.data() + 28), 20 + 2 * 10 + 12);
    EXPECT_EQ(GetU16(head.data() + 40), 1);
    EXPECT_EQ(GetU16(head.data() + 42), 16);
    EXPECT_EQ(GetU32(head.data() + 44), 12345u);
    EXPECT_EQ(GetU32(head.data() + 48), 1u);
    const uint32_t localCompressed = GetU32(head.data() + 52); // the real size, below 4 GiB
    EXPECT_EQ(GetU32(head.data() + 56), 0u);

    zip.Open();
    ASSERT_EQ(zip.Count(), 2);
    const TDirItem &big = zip.Item(0);
    EXPECT_EQ(big.UncompressedSize(), size);
    EXPECT_EQ(big.header.uncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(big.header.compressedSize, localCompressed);
    EXPECT_EQ(big.header.versionNeeded, 45);
    EXPECT_EQ(zip.Item(1).name, "pequeno.txt");
    zip.Close();

    // The real readers go through such archives in the readers' own tests; here the bytes and the
    // directory values are what counts.
}

} // namespace
