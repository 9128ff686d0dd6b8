// The in-memory directory and reading the directory of existing archives: end record search, Zip64 records,
// extra fields, prefixes, and the rebuild of damaged archives.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "tests/support/ArchiveFixture.h"
#include "zip/ZipDirManager.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

int NativeOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const EZipException &e) {
        return e.NativeError();
    }
    return -1;
}

TDirItem Named(const std::string &name) {
    TDirItem item;
    item.name = name;
    return item;
}

// Each capacity is the previous one plus a step that doubles from 500 up to 10000: 500, +1000 =
// 1500, +2000 = 3500, +4000 = 7500, +8000 = 15500, then +10000 = 25500 and 35500. A count of 60000
// lies past 35500 + 10000, so the capacity becomes the count itself.
TEST(DirArray, GrowthStepsStartAt500DoubleAndStopAt10000) {
    TZipDirArray dir;
    std::vector<size_t> capacities;
    for (int count : {1, 501, 1501, 3501, 7501, 15501, 25502, 60000})
        dir.SetCount(count), capacities.push_back(dir.Capacity());
    EXPECT_EQ(capacities, (std::vector<size_t>{500, 1500, 3500, 7500, 15500, 25500, 35500, 60000}));
    // Setting the count to zero frees the storage as well, so the capacity drops back to 0.
    dir.SetCount(0);
    EXPECT_EQ(dir.Count(), 0);
    EXPECT_EQ(dir.Capacity(), 0u);
}

TEST(DirArray, NameIndexMatchesExactNamesAndFollowsChanges) {
    TZipDirArray dir;
    dir.Add(Named("Dados/Relatório.txt"));
    dir.Add(Named("Dados/b.txt"));
    dir.Add(Named("Dados/c.txt"));
    // Two files whose names differ only in case are different files here.
    dir.Add(Named("Dados/C.txt"));
    // Lookup compares bytes, so the upper-case spelling of the accented name is not found.
    EXPECT_EQ(dir.Find("Dados/Relatório.txt"), 0);
    EXPECT_EQ(dir.Find("DADOS/RELATÓRIO.TXT"), -1);
    EXPECT_EQ(dir.Find("Dados/c.txt"), 2);
    EXPECT_EQ(dir.Find("Dados/C.txt"), 3);
    EXPECT_EQ(dir.Find("nada"), -1);
    // Deleting entry 0 moves every later entry back one place, so "Dados/c.txt" goes from index 2
    // to index 1 and the index must follow.
    dir.Delete(0);
    EXPECT_EQ(dir.Find("Dados/c.txt"), 1);
    EXPECT_EQ(dir.Find("Dados/Relatório.txt"), -1);
    // Renaming through SetName must drop the old name from the index and add the new one.
    dir.SetName(0, "Outro/B.txt");
    EXPECT_EQ(dir.Find("Outro/B.txt"), 0);
    EXPECT_EQ(dir.Find("Dados/b.txt"), -1);
    // Put replaces the whole entry at index 1, so the name it held ("Dados/c.txt") must leave the
    // index.
    dir.Put(1, Named("x"));
    EXPECT_EQ(dir.Find("x"), 1);
    EXPECT_EQ(dir.Find("Dados/c.txt"), -1);

    // AssignFrom gives an independent copy: the later Delete on dir leaves the copy with 3 entries
    // and its own index.
    TZipDirArray copy;
    copy.AssignFrom(dir);
    dir.Delete(0);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Find("x"), 1);
}

// The index is probed on the entries themselves and entries leave it by moving later ones back: thousands of
// renames, replacements, deletions and duplicate names, each checked against a plain search of the list.
TEST(DirArray, NameIndexAgreesWithTheListThroughManyChanges) {
    TZipDirArray dir;
    // A fixed seed makes the sequence of operations, and so any failure, reproducible.
    std::mt19937 rng(5);
    // 40 folders times 90 file names give 3600 possible names, so repeats are common.
    auto name = [&] { return "pasta" + std::to_string(rng() % 40) + "/arquivo" + std::to_string(rng() % 90); };
    // Linear search returning the first match, the reference that Find must agree with, duplicates
    // included.
    auto slowFind = [&](const std::string &n) {
        for (int i = 0; i < dir.Count(); ++i)
            if (dir.At(i).name == n)
                return i;
        return -1;
    };
    for (int step = 0; step < 6000; ++step) {
        // Of the ten values, 0 to 4 add, 5 and 6 rename, 7 and 8 replace and 9 deletes; an empty
        // list always adds.
        const unsigned op = rng() % 10;
        if (op < 5 || dir.Count() == 0)
            dir.Add(Named(name())); // duplicates included: Find gives the first
        else if (op < 7)
            dir.SetName(static_cast<int>(rng() % static_cast<unsigned>(dir.Count())), name());
        else if (op < 9)
            dir.Put(static_cast<int>(rng() % static_cast<unsigned>(dir.Count())), Named(name()));
        else
            dir.Delete(static_cast<int>(rng() % static_cast<unsigned>(dir.Count())));
        // Checks every 50th step and every one of the last 99 steps, 30 random names each time,
        // found or not.
        if (step % 50 == 0 || step > 5900) {
            for (int k = 0; k < 30; ++k) {
                const std::string n = name();
                ASSERT_EQ(dir.Find(n), slowFind(n)) << "step " << step << ", " << n;
            }
        }
    }
    // With half the steps adding and one in ten deleting, the list keeps growing, so the index is
    // tested on a large list.
    EXPECT_GT(dir.Count(), 1500);
}

// Each accessor reports an index out of range with its own native code; index 1 is already past
// the end of a one-entry list.
TEST(DirArray, IndexOutOfBoundsCodes) {
    TZipDirArray dir;
    dir.Add(Named("a"));
    EXPECT_EQ(NativeOf([&] { dir.Get(1); }), 2);
    EXPECT_EQ(NativeOf([&] { dir.Ref(-1); }), 3);
    EXPECT_EQ(NativeOf([&] { dir.Delete(5); }), 4);
    EXPECT_EQ(NativeOf([&] { dir.Put(1, Named("b")); }), 1);
}

class ReadingArchives : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path archive = tmp / "a.zip";

    // Writes an archive with Python's zipfile; `code` gets `z` (the open ZipFile).
    void PythonWrites(const std::string &code, const std::string &mode = "w") {
        // The mode is inserted into the ZipFile call and the caller's code runs between opening
        // and close; the archive path comes in as sys.argv[1].
        std::string script = "import zipfile, io, sys\nz = zipfile.ZipFile(sys.argv[1], '" + mode +
                             "', zipfile.ZIP_DEFLATED)\n" + code + "\nz.close()\n";
        auto r = RunProgram({"/usr/bin/python3", "-c", script, archive.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Reads the whole archive into memory, so the directory manager works on a snapshot taken at
    // this moment.
    std::unique_ptr<MemoryStream> Load() { return std::make_unique<MemoryStream>(ReadFileBytes(archive)); }

    // Adds one new file to the archive with the program's settings and checks that every entry reads back.
    void AddOneAndCheck(size_t expectedEntries) {
        fs::create_directories(tmp / "src");
        WriteFileBytes(tmp / "src" / "novo.txt", TextBytes(4000, 2));
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, archive, tmp / "src", {"novo.txt"});
        // With no path stored, the new entry is named just "novo.txt".
        zip.Options.StorePath = TZipStorePathMode::spNoPath;
        AddFolder(zip);
        auto names = PythonReadBack(archive, {});
        EXPECT_EQ(names.size(), expectedEntries);
        std::string output;
        EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
    }
};

TEST_F(ReadingArchives, CommentZip64AndUnknownExtraFieldsAreKept) {
    // The extra field bytes are id 0x9999 (little-endian 99 99), length 3 (03 00) and the data
    // "abc"; force_zip64 gives big.txt Zip64 records.
    PythonWrites("z.comment = b'comentario'\n"
                 "i = zipfile.ZipInfo('x.txt'); i.extra = b'\\x99\\x99\\x03\\x00abc'\n"
                 "z.writestr(i, 'conteudo ' * 100)\n"
                 "with z.open('big.txt', 'w', force_zip64=True) as f: f.write(b'grande' * 1000)\n");
    auto stream = Load();
    TZipDirManager manager(*stream, NameEncoding{});
    manager.ReadDirectory();
    EXPECT_FALSE(manager.WasRebuilt());
    EXPECT_EQ(manager.Comment(), "comentario");
    TZipDirArray &dir = manager.Directory();
    ASSERT_EQ(dir.Count(), 2);
    // Only the unknown field of x.txt shows up in Extras: one field, with its id and data.
    ASSERT_EQ(dir.At(0).Extras().size(), 1u);
    EXPECT_EQ(dir.At(0).Extras()[0].id, 0x9999);
    EXPECT_EQ(dir.At(0).Extras()[0].data, "abc");
    EXPECT_EQ(dir.At(1).name, "big.txt");

    // Rewriting the archive must keep the archive comment and the unknown extra field, checked by
    // reading it again below.
    AddOneAndCheck(3);
    auto after = Load();
    TZipDirManager reread(*after, NameEncoding{});
    reread.ReadDirectory();
    EXPECT_EQ(reread.Comment(), "comentario");
    EXPECT_EQ(reread.Directory().At(0).Extras()[0].data, "abc");
}

TEST_F(ReadingArchives, PrefixIsFoundAndOffsetsCorrected) {
    PythonWrites("z.writestr('a.txt', 'A' * 5000)\nz.writestr('d/', '')\nz.writestr('b.txt', 'B' * 300)\n");
    std::string bytes = ReadFileBytes(archive);
    // The 1000 prefix bytes shift every header, while the offsets stored in the archive still
    // count from the start of the zip data.
    WriteFileBytes(archive, std::string(1000, 'S') + bytes); // offsets stay relative to the zip data
    auto stream = Load();
    TZipDirManager manager(*stream, NameEncoding{});
    manager.ReadDirectory();
    EXPECT_EQ(manager.PrefixSize(), 1000u);
    // Offsets are reported from the start of the file, so the first local header is at 0 + 1000.
    EXPECT_EQ(manager.Directory().At(0).LocalHeaderOffset(), 1000u);
    std::string withPrefix = ReadFileBytes(archive);
    // Each corrected offset must point at a local header signature in the prefixed file.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(withPrefix.compare(manager.Directory().At(i).LocalHeaderOffset(), 4, "PK\x03\x04"), 0) << i;
    AddOneAndCheck(4);
}

TEST_F(ReadingArchives, DataDescriptorsAndACutOffEndRecordAreRebuilt) {
    // Written to a pipe-like stream, zipfile uses data descriptors (flag bit 3).
    std::string script = R"(
import zipfile, sys
class Unseekable:
    def __init__(s, f): s.f = f
    def write(s, b): return s.f.write(b)
    def flush(s): s.f.flush()
with open(sys.argv[1], 'wb') as raw:
    z = zipfile.ZipFile(Unseekable(raw), 'w', zipfile.ZIP_DEFLATED)
    z.writestr('um.txt', 'um ' * 1000)
    z.writestr('dois.txt', 'dois ' * 1000)
    z.writestr('vazio/', '')
    z.close()
)";
    auto r = RunProgram({"/usr/bin/python3", "-c", script, archive.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string bytes = ReadFileBytes(archive);
    // Cutting at the first central header removes the whole central directory and the end record,
    // leaving only local headers and descriptors.
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    WriteFileBytes(archive, bytes.substr(0, central)); // the whole directory is lost

    auto stream = Load();
    TZipDirManager manager(*stream, NameEncoding{});
    manager.ReadDirectory();
    EXPECT_TRUE(manager.WasRebuilt());
    TZipDirArray &dir = manager.Directory();
    ASSERT_EQ(dir.Count(), 3);
    EXPECT_EQ(dir.At(0).name, "um.txt");
    // The sizes come from the data descriptors: 'um ' is 3 bytes, times 1000 gives 3000.
    EXPECT_EQ(dir.At(0).UncompressedSize(), 3000u);
    EXPECT_NE(dir.At(0).header.crc32, 0u);
    EXPECT_EQ(dir.At(0).header.externalAttributes, 0x20u);
    EXPECT_EQ(dir.At(2).header.externalAttributes, 0x10u); // a name ending in '/': a folder
    // The rebuilt directory starts where the old one did, right after the last local entry, which
    // is the truncated file's length.
    EXPECT_EQ(manager.DirectoryOffset(), central);
    AddOneAndCheck(4);
}

TEST_F(ReadingArchives, StrayByteAfterTheEndRecordLeadsToARebuild) {
    PythonWrites("z.writestr('a.txt', 'A' * 50)\nz.writestr('pasta/', '')\n");
    // One byte after the end record is enough to stop the end record from being found at the tail.
    WriteFileBytes(archive, ReadFileBytes(archive) + "x");
    auto stream = Load();
    TZipDirManager manager(*stream, NameEncoding{});
    EXPECT_FALSE(manager.FindEndRecord());
    manager.ReadDirectory();
    EXPECT_TRUE(manager.WasRebuilt());
    ASSERT_EQ(manager.Directory().Count(), 2);
    EXPECT_EQ(manager.Directory().At(0).header.externalAttributes, 0x20u);
    EXPECT_EQ(manager.Directory().At(1).header.externalAttributes, 0x10u); // a name ending in '/': a folder
    EXPECT_EQ(manager.Directory().At(1).name, "pasta/");
}

TEST_F(ReadingArchives, BrokenInputsGiveTheirErrors) {
    struct Case {
        const char *name;
        std::string bytes;
        int native;
    };
    // A Zip64 locator signature plus 16 zero bytes, 20 bytes in all, with no Zip64 end record
    // anywhere before it.
    std::string locatorOnly("PK\x06\x07", 4);
    locatorOnly += std::string(16, '\0');
    // An end record signature plus 18 zero bytes, 22 bytes in all.
    std::string end("PK\x05\x06", 4);
    end += std::string(18, '\0');
    const Case cases[] = {
        {"no local header at all", std::string(100, 'x'), 35},
        {"empty file", "", 35},
        {"locator without Zip64 end record", std::string(80, 'y') + locatorOnly + end, 40},
    };
    // SCOPED_TRACE adds the case name to any failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        TZipDirManager manager(stream, NameEncoding{});
        EXPECT_EQ(NativeOf([&] { manager.ReadDirectory(); }), c.native);
    }
}

TEST_F(ReadingArchives, NamesComeBackExactlyFromTheUnicodeField) {
    fs::create_directories(tmp / "src");
    const std::vector<std::string> names = {"Relatório.txt", "日本語.txt", "€uro.txt", "Ação ñ ü.txt"};
    // Each file holds its own name as content.
    for (const auto &n : names)
        WriteFileBytes(tmp / "src" / n, n);
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, tmp / "src");
    zip.Options.StorePath = TZipStorePathMode::spNoPath;
    AddFolder(zip);
    zip.FileName = archive.string();
    zip.Open();
    std::vector<std::string> read;
    for (int i = 0; i < zip.Count(); ++i)
        read.push_back(zip.Item(i).name);
    zip.Close();
    // Both lists are sorted, so only the names count, not the order the archiver stored them in.
    std::sort(read.begin(), read.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

} // namespace
