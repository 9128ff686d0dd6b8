// Destinations that are damaged, or no archives at all, are never made worse: a file without a complete entry
// is refused untouched; a cut archive loses only its cut entry and the new entries land after the last whole
// one; replacing an entry of an archive whose directory lists the entries in another order than the file
// leaves every other entry intact; an empty file stays a file when the directory is rebuilt.
#include <gtest/gtest.h>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

class DamagedDestination : public ::testing::Test {
protected:
    void SetUp() override {
        // Readers are checked with the unzip and 7z programs, so both must be present.
        ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z"}));
        fs::create_directories(src);
    }
    fs::path Put(const std::string &name, const std::string &bytes) {
        WriteFileBytes(src / name, bytes);
        return src / name;
    }
    // Adds the files of `src` that match `masks` as the run does; returns the archiver's notices.
    std::vector<std::string> Add(const fs::path &to, std::vector<std::string> masks) {
        // Each notice is recorded as "name: message"; the cases compare their count and search
        // them for a stored name.
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, to, src, std::move(masks));
        std::vector<std::string> notices;
        zip.OnNotice = [&](TBaseArchiver &, const std::string &name, const std::string &message) {
            notices.push_back(name + ": " + message);
        };
        AddFolder(zip);
        return notices;
    }
    // Local header offset of every entry, by stored name.
    std::map<std::string, uint64_t> Offsets(const fs::path &of) {
        // Opening the archive reads its directory, and every item's local header offset is
        // recorded under its stored name.
        TZipArchiver zip;
        zip.FileName = of.string();
        zip.Open();
        std::map<std::string, uint64_t> offsets;
        for (int i = 0; i < zip.Count(); ++i)
            offsets[zip.Item(i).name] = zip.Item(i).LocalHeaderOffset();
        zip.Close();
        return offsets;
    }
    // Stored names are the absolute path minus its leading slash: "/tmp/w/src/a.txt" becomes
    // "tmp/w/src/a.txt".
    static std::string Stored(const fs::path &file) { return file.string().substr(1); }
    void ExpectReadersAccept(const fs::path &of, const Manifest &m) {
        const ReaderVerdicts v = CheckWithReaders(of, m);
        EXPECT_TRUE(v.AllAccept()) << v.details;
    }

    TempDir work;
    fs::path src = work / "src";
    fs::path archive = work / "destino.zip";
};

TEST_F(DamagedDestination, FileWithoutACompleteEntryIsRefusedUntouched) {
    // A real archive to cut pieces from: one big entry, then a small one.
    const fs::path whole = work / "inteiro.zip";
    Put("grande.bin", NoiseBytes(200000, 1));
    Put("pequeno.txt", TextBytes(3000, 2));
    Add(whole, {"*.*"});
    const std::string bytes = ReadFileBytes(whole);
    const auto offsets = Offsets(whole);
    // The first central directory header signature marks where the local entries end, so `entries`
    // holds every whole entry and none of the directory.
    const size_t directory = bytes.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    const std::string entries = bytes.substr(0, directory);

    struct Case {
        const char *name;
        std::string bytes;
    };
    // Each file holds no complete entry that starts at its beginning; every case must fail with
    // the same native error, leave the bytes unchanged and leave no journal.
    const Case cases[] = {
        {"a program holding the signature", NoiseBytes(5000, 3) + std::string("PK\3\4", 4) + NoiseBytes(3000, 4)},
        {"a program with whole entries inside, followed by its own data",
         NoiseBytes(4000, 5) + entries + NoiseBytes(4000, 6)},
        {"a backup cut inside its first entry", bytes.substr(0, 1000)},
        {"a lone local header", std::string("PK\3\4", 4) + std::string(40, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(archive, c.bytes);
        int native = 0;
        try {
            Add(archive, {"pequeno.txt"});
        } catch (const EZipException &e) {
            native = e.NativeError();
        }
        // If Add throws nothing, `native` stays 0 and this fails, so every case also requires the
        // exception.
        EXPECT_EQ(native, 35);
        EXPECT_EQ(ReadFileBytes(archive), c.bytes);
        EXPECT_FALSE(HasPendingCommitJournal(archive));
    }
    // This confirms that the 1,000-byte cut really falls inside the first entry: grande.bin starts
    // below offset 1,000 and is followed by about 200,000 bytes of noise.
    EXPECT_LT(offsets.at(Stored(src / "grande.bin")), 1000u);
}

TEST_F(DamagedDestination, CutArchiveLosesOnlyItsCutEntry) {
    const fs::path a = Put("a.txt", TextBytes(5000, 1));
    const fs::path b = Put("b.bin", NoiseBytes(70000, 2));
    const fs::path c = Put("c.txt", TextBytes(90000, 3));
    const fs::path whole = work / "inteiro.zip";
    Add(whole, {"*.*"});
    const std::string bytes = ReadFileBytes(whole);
    // The cut points below are measured from c's local header, the last entry in the file.
    const uint64_t cHeader = Offsets(whole).at(Stored(c));
    const size_t directory = bytes.find("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);

    struct Case {
        const char *name;
        size_t cutAt;
        bool keepsC;
    };
    // The cuts land at +2, inside the 4-byte signature; at +12, inside the 30-byte fixed header;
    // at +2000, in the data; or 30 bytes into the directory, where every local entry is still
    // whole and c survives.
    const Case cases[] = {
        {"inside the last entry's data", static_cast<size_t>(cHeader) + 2000, false},
        {"inside the last entry's header", static_cast<size_t>(cHeader) + 12, false},
        {"inside the last entry's signature", static_cast<size_t>(cHeader) + 2, false},
        {"inside the central directory", directory + 30, true},
    };
    const fs::path d = Put("d.txt", TextBytes(4000, 4));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case rewrites the destination from the original bytes, so the cases do not depend
        // on one another.
        WriteFileBytes(archive, bytes.substr(0, k.cutAt));
        const std::vector<std::string> notices = Add(archive, {"d.txt"});
        // a, b and the new d must always be readable; c is added only when the cut spared it.
        Manifest m{{Stored(a), a}, {Stored(b), b}, {Stored(d), d}};
        if (k.keepsC) {
            m[Stored(c)] = c;
            EXPECT_TRUE(notices.empty());
        } else if (k.cutAt >= cHeader + 30) {
            // A notice naming c is required only when the cut falls at least 30 bytes past c's
            // header, beyond its fixed part, as at +2000; the cuts at +2 and +12 are not checked
            // for notices.
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_NE(notices[0].find(Stored(c)), std::string::npos) << notices[0];
        }
        ExpectReadersAccept(archive, m);
    }
}

TEST_F(DamagedDestination, EmptyFileStaysAFileWhenTheDirectoryIsRebuilt) {
    // An empty file and an empty folder both carry no data, so a directory rebuilt from local
    // headers must still tell them apart.
    const fs::path empty = Put("vazio.txt", "");
    fs::create_directories(src / "pasta");
    const fs::path x = Put("x.txt", TextBytes(3000, 1));
    Add(archive, {"*.*"});
    const std::string bytes = ReadFileBytes(archive);
    WriteFileBytes(archive, bytes.substr(0, bytes.find("PK\x01\x02"))); // the whole directory is lost
    const fs::path y = Put("y.txt", TextBytes(2000, 2));
    // The directory is gone, so this add has to rebuild it from the local entries before y is
    // added.
    Add(archive, {"y.txt"});

    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Open();
    ASSERT_GE(zip.FindEntry(Stored(empty)), 0);
    EXPECT_FALSE(zip.Item(zip.FindEntry(Stored(empty))).IsFolder());
    // The folder is stored under its name with a trailing slash.
    ASSERT_GE(zip.FindEntry(Stored(src / "pasta") + "/"), 0);
    EXPECT_TRUE(zip.Item(zip.FindEntry(Stored(src / "pasta") + "/")).IsFolder());
    zip.Close();
    ExpectReadersAccept(
        archive, {{Stored(empty), empty}, {Stored(src / "pasta") + "/", fs::path()}, {Stored(x), x}, {Stored(y), y}});
}

TEST_F(DamagedDestination, ReplacingAnEntryWhenTheDirectoryOrderIsNotTheFileOrder) {
    // Python writes the entries a, b, c in this order and lists them in the directory in another order.
    const char *script = R"(
import sys, zipfile
out, order = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)
for i in range(3, len(sys.argv), 2):
    z.write(sys.argv[i], sys.argv[i + 1])
z.filelist = [z.filelist[int(k)] for k in order]
z.close()
)";
    const char *names[] = {"a.txt", "b.bin", "c.txt"};
    struct Case {
        const char *order;
        int replaced;
    };
    // The order string lists file indexes in directory order: "201" gives c, a, b and "120" gives
    // b, c, a; `replaced` picks a, b or c by index.
    const Case cases[] = {{"201", 0}, {"201", 1}, {"201", 2}, {"120", 0}, {"120", 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string("order ") + k.order + ", replacing " + names[k.replaced]);
        // All three files are rewritten in every case, because the previous case replaced one of
        // them.
        Put("a.txt", TextBytes(40000, 1));
        Put("b.bin", NoiseBytes(30000, 2));
        Put("c.txt", TextBytes(50000, 3));
        // The script gets the output path, the order, then pairs of source path and stored name.
        std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, archive.string(), k.order};
        for (const char *n : names) {
            argv.push_back((src / n).string());
            argv.push_back(Stored(src / n));
        }
        // The old archive is removed so python writes a new one with the three original entries.
        fs::remove(archive);
        const auto r = RunProgram(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // b.bin grows from 30,000 noise bytes to 90,000 text bytes, while a.txt (40,000) and c.txt
        // (50,000) shrink to 1,000.
        Put(names[k.replaced], TextBytes(k.replaced == 1 ? 90000 : 1000, 9)); // larger and smaller
        Add(archive, {names[k.replaced]});
        Manifest m;
        for (const char *n : names)
            m[Stored(src / n)] = src / n;
        // Every entry must match its current source file, the replaced one included.
        ExpectReadersAccept(archive, m);
    }
}

} // namespace
