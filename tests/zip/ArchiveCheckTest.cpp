// The archive check: a good archive of the archiver, and of the other tools, passes; each kind of damage made
// from a good archive (a flipped data byte, a cut file, a directory record that lies about a size, a local
// header that disagrees) is caught and names the entry it hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "zip/ArchiveCheck.h"
#include "zip/ByteBuffer.h"
#include "zip/StoredEntries.h"
#include "zip/ZipArchiver.h"
#include "zip/ZipRecords.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Where an entry's records lie in an archive without a comment and without Zip64 records.
struct EntryPlace {
    // Offsets are from the start of the archive bytes. The name keeps the raw bytes of the central
    // header, without decoding.
    std::string name;
    size_t central = 0; // central header
    size_t local = 0;   // local header
    size_t data = 0;    // first byte of the data
    uint32_t compressedSize = 0;
};

// Reads the 22-byte end record at the very end: the entry count is at +10 and the directory offset
// at +16. Each central header gives the compressed size at +20, the name, extra and comment
// lengths at +28, +30 and +32, the local offset at +42, and the name at +46. Data begins 30 bytes
// after the local header, plus that header's name and extra lengths at +26 and +28. An archive
// with a comment or Zip64 records would be misread.
std::vector<EntryPlace> Places(const std::string &zip) {
    const char *end = zip.data() + zip.size() - 22;
    size_t count = GetU16(end + 10);
    size_t at = GetU32(end + 16);
    std::vector<EntryPlace> places;
    for (size_t i = 0; i < count; ++i) {
        EntryPlace p;
        const char *h = zip.data() + at;
        size_t nameLength = GetU16(h + 28), extraLength = GetU16(h + 30), commentLength = GetU16(h + 32);
        p.name.assign(h + 46, nameLength);
        p.central = at;
        p.local = GetU32(h + 42);
        p.compressedSize = GetU32(h + 20);
        const char *l = zip.data() + p.local;
        p.data = p.local + 30 + GetU16(l + 26) + GetU16(l + 28);
        places.push_back(p);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return places;
}

// Returns the first entry whose raw name ends with `suffix`. If none does, it throws, and the case
// fails with that message.
const EntryPlace &Entry(const std::vector<EntryPlace> &places, const std::string &suffix) {
    auto it = std::find_if(places.begin(), places.end(), [&](const EntryPlace &p) {
        return p.name.size() >= suffix.size() &&
               p.name.compare(p.name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
    if (it == places.end())
        throw std::runtime_error("no entry " + suffix);
    return *it;
}

// The in-memory check, compared below with the file check that splits work across threads.
ArchiveCheckResult CheckBytes(const std::string &bytes) {
    MemoryStream stream(bytes);
    return CheckArchive(stream);
}

bool EndsWith(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The good archive is built once for the whole suite. The folder and its bytes are held in static
// pointers, so every test can copy them, and TearDownTestSuite frees both.
class ArchiveCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        fs::path source = *dir_ / "origem";
        fs::create_directories(source / "sub");
        // 700000 bytes of text yield several deflate blocks, so the deflated data has more than
        // one block to damage.
        WriteFileBytes(source / "a.txt", tarvo::zip::testing::TextBytes(700000, 3)); // several deflate blocks
        WriteFileBytes(source / "b.bin", tarvo::zip::testing::NoiseBytes(70000, 4));
        WriteFileBytes(source / "vazio.txt", "");
        WriteFileBytes(source / "sub" / "Relatório.txt", "relatório do posto\n");
        WriteFileBytes(source / "armazenado.dat", tarvo::zip::testing::TextBytes(5000, 5));
        TZipArchiver zip;
        tarvo::zip::testing::ConfigureLikeTheRun(zip, *dir_ / "bom.zip", source);
        // *.dat entries are stored uncompressed, so a flipped byte in armazenado.dat reaches the
        // CRC check unchanged.
        zip.NoCompressionMasks = {"*.dat"};
        tarvo::zip::testing::AddFolder(zip);
        good_ = new std::string(ReadFileBytes(*dir_ / "bom.zip"));
    }
    static void TearDownTestSuite() {
        delete good_;
        delete dir_;
    }
    // An archive of Python's zipfile in the suite's folder with `count` small stored files "00000.txt" onwards;
    // empty when Python failed.
    static fs::path NumberedFiles(const std::string &name, int count) {
        const fs::path archive = *dir_ / name;
        // The archive is stored without compression, so every entry's data is its number as text.
        auto py = RunProgram({"/usr/bin/python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr('%05d.txt' % i, str(i))
)",
                              archive.string(), std::to_string(count)});
        EXPECT_EQ(py.exitCode, 0) << py.err;
        // Returns an empty path on failure; callers ASSERT_FALSE on it.
        return py.exitCode == 0 ? archive : fs::path();
    }
    static TempDir *dir_;
    static std::string *good_;
};

TempDir *ArchiveCheckTest::dir_ = nullptr;
std::string *ArchiveCheckTest::good_ = nullptr;

TEST_F(ArchiveCheckTest, AGoodArchiveOfTheArchiverPassesAndCountsItsFiles) {
    auto result = CheckArchiveFile(*dir_ / "bom.zip");
    EXPECT_TRUE(result.Valid()) << static_cast<int>(result.problem) << " " << result.entryName;
    // The five files are a.txt, b.bin, vazio.txt, sub/Relatório.txt and armazenado.dat.
    EXPECT_EQ(result.files, 5u);
    EXPECT_GT(result.entries, result.files); // the folders are entries too
    // An end record with every field zero is an archive with no entries, and it is valid.
    EXPECT_TRUE(CheckBytes(std::string("PK\x05\x06", 4) + std::string(18, '\0')).Valid()); // empty archive
}

TEST_F(ArchiveCheckTest, EachDamageIsCaughtAndNamesTheEntry) {
    using P = CheckProblem;
    struct Case {
        const char *what;
        std::function<void(std::string &, const std::vector<EntryPlace> &)> damage;
        // A flipped byte in deflated data can surface as any of several problems, so any listed
        // one is accepted.
        std::vector<P> problems; // any of them
        std::string entry;       // suffix of the entry named; empty: none
        HeaderField field = HeaderField::None;
    } cases[] = {
        {"flipped byte in deflated data",
         [](std::string &z, auto &p) {
             auto &e = Entry(p, "a.txt");
             // Flips one bit halfway through a.txt's compressed data.
             z[e.data + e.compressedSize / 2] ^= 0x10;
         },
         {P::BadCompressedData, P::WrongCrc, P::WrongSize},
         "a.txt"},
        {"flipped byte in stored data",
         [](std::string &z, auto &p) { z[Entry(p, "armazenado.dat").data + 100] ^= 0x01; },
         {P::WrongCrc},
         "armazenado.dat"},
        {"file cut in half", [](std::string &z, auto &) { z.resize(z.size() / 2); }, {P::NoEndRecord}, ""},
        {"last byte cut", [](std::string &z, auto &) { z.pop_back(); }, {P::NoEndRecord}, ""},
        {"directory record lies about the uncompressed size",
         [](std::string &z, auto &p) {
             char *h = z.data() + Entry(p, "b.bin").central;
             // Offset 24 of a central header holds the uncompressed size; only the directory
             // changes, so the two headers disagree.
             PutU32(h + 24, GetU32(h + 24) + 1);
         },
         {P::HeaderDisagrees},
         "b.bin",
         HeaderField::UncompressedSize},
        {"directory record lies about the compressed size",
         [](std::string &z, auto &p) {
             char *h = z.data() + Entry(p, "a.txt").central;
             // Offset 20 of a central header holds the compressed size.
             PutU32(h + 20, GetU32(h + 20) - 1);
         },
         {P::HeaderDisagrees},
         "a.txt",
         HeaderField::CompressedSize},
        {"both headers lie about the size",
         [](std::string &z, auto &p) {
             // Matched by "rio.txt" because the raw name is stored in CP850, so its "ó" bytes
             // differ from UTF-8. The check must still report the decoded name "Relatório.txt".
             auto &e = Entry(p, "rio.txt") /* raw name: CP850 */;
             PutU32(z.data() + e.central + 24, GetU32(z.data() + e.central + 24) + 7);
             // Offset 22 of the local header holds its uncompressed size. With both headers raised
             // by 7 they agree, so the mismatch is found against the data itself, as WrongSize.
             PutU32(z.data() + e.local + 22, GetU32(z.data() + e.local + 22) + 7);
         },
         {P::WrongSize},
         "Relatório.txt"},
        {"both headers carry another CRC",
         [](std::string &z, auto &p) {
             auto &e = Entry(p, "b.bin");
             // Central CRC at +16 and local CRC at +14 get the same change, so only the data's own
             // CRC shows the fault.
             PutU32(z.data() + e.central + 16, GetU32(z.data() + e.central + 16) ^ 0x100);
             PutU32(z.data() + e.local + 14, GetU32(z.data() + e.local + 14) ^ 0x100);
         },
         {P::WrongCrc},
         "b.bin"},
        {"local header CRC differs",
         [](std::string &z, auto &p) { z[Entry(p, "vazio.txt").local + 14] ^= 0x01; },
         {P::HeaderDisagrees},
         "vazio.txt",
         HeaderField::Crc},
        {"local header name differs",
         [](std::string &z, auto &p) { z[Entry(p, "b.bin").local + 30] ^= 0x20; },
         {P::HeaderDisagrees},
         "b.bin",
         HeaderField::Name},
        {"local header signature gone",
         [](std::string &z, auto &p) { z[Entry(p, "armazenado.dat").local] = 'X'; },
         {P::BadLocalHeader},
         "armazenado.dat"},
        {"end record counts one entry less",
         [](std::string &z, auto &) { PutU16(z.data() + z.size() - 12, GetU16(z.data() + z.size() - 12) - 1); },
         {P::BadDirectory},
         ""},
        {"end record names a later directory offset",
         [](std::string &z, auto &) { PutU32(z.data() + z.size() - 6, GetU32(z.data() + z.size() - 6) + 1); },
         {P::BadDirectory},
         ""},
        {"directory record points into another entry",
         [](std::string &z, auto &p) {
             auto &e = Entry(p, "b.bin");
             // The local offset now points 3 bytes into b.bin's data, where there is no local
             // header.
             PutU32(z.data() + e.central + 42, static_cast<uint32_t>(e.data + 3));
         },
         {P::BadLocalHeader, P::EntryOutsideData},
         "b.bin"},
    };
    // Every damage overwrites bytes in place without moving any, so offsets taken once from the
    // good archive hold for each copy.
    std::vector<EntryPlace> places = Places(*good_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = *good_;
        c.damage(bytes, places);
        ArchiveCheckResult result = CheckBytes(bytes);
        EXPECT_TRUE(result.Damaged());
        EXPECT_NE(std::find(c.problems.begin(), c.problems.end(), result.problem), c.problems.end())
            << static_cast<int>(result.problem);
        if (std::string(c.entry).empty())
            EXPECT_EQ(result.entryName, "");
        else
            EXPECT_TRUE(EndsWith(result.entryName, c.entry)) << result.entryName;
        EXPECT_EQ(result.field, c.field);
        // The file check splits the entries among threads: it must come to the same verdict.
        fs::path file = *dir_ / "danificado.zip";
        WriteFileBytes(file, bytes);
        // The threaded file check must give the same problem and entry as the one-pass check.
        ArchiveCheckResult fromFile = CheckArchiveFile(file);
        EXPECT_EQ(fromFile.problem, result.problem);
        EXPECT_EQ(fromFile.entryName, result.entryName);
    }
}

// What the common readers read is not damage: each such irregularity, made from a good archive, passes with a
// warning that names it, in the one-pass and the threaded check alike, and the directory reader of the restore
// reads the entries too. Python's zipfile reads every one of them back whole.
TEST_F(ArchiveCheckTest, HarmlessIrregularitiesAreWarningsNotDamage) {
    using W = CheckWarningKind;
    struct Case {
        const char *what;
        std::function<void(std::string &, const std::vector<EntryPlace> &)> change;
        std::optional<W> warning; // none: the archive is read without one
        std::string entry;        // suffix of the entry named; empty: none
        // The number the warning carries, such as the count of trailing bytes or the claimed
        // comment length.
        uint64_t value = 0;
    } cases[] = {
        {"stray byte after the end record", [](std::string &z, auto &) { z.push_back('x'); }, W::BytesAfterEnd, "", 1},
        {"a block of bytes after the end record", [](std::string &z, auto &) { z += std::string(300, '\0'); },
         W::BytesAfterEnd, "", 300},
        {"comment length runs past the file", [](std::string &z, auto &) { PutU16(z.data() + z.size() - 2, 50); },
         W::CommentPastEnd, "", 50},
        {"local header time differs",
         [](std::string &z, auto &p) { PutU16(z.data() + Entry(p, "a.txt").local + 10, 0x1234); }, W::LocalTimeDiffers,
         "a.txt"},
        {"directory record's extra fields padded",
         [](std::string &z, auto &p) {
             const auto &e = Entry(p, "b.bin");
             // `after` is where b.bin's extra fields end. The extra length grows by 3 and three
             // zero bytes fill it. The directory size at +12 of the end record grows by 3 as well,
             // and z.size() - 22 still finds the end record after the insert. The directory offset
             // stays valid, since the insert lies inside the directory.
             const size_t after =
                 e.central + 46 + GetU16(z.data() + e.central + 28) + GetU16(z.data() + e.central + 30);
             PutU16(z.data() + e.central + 30, GetU16(z.data() + e.central + 30) + 3);
             z.insert(after, 3, '\0');
             PutU32(z.data() + z.size() - 22 + 12, GetU32(z.data() + z.size() - 22 + 12) + 3);
         },
         W::PaddedExtraField, "b.bin"},
        {"Zip64 end records with every classic field at its marker",
         [](std::string &z, auto &) {
             // The old end record is cut off. In its place go a Zip64 end record with the real
             // counts, a locator pointing to where that record now begins, and a classic end
             // record whose fields all hold their Zip64 markers.
             const size_t endAt = z.size() - 22;
             Zip64EndRecord record;
             record.signature = kZip64EndRecordSignature;
             record.entriesOnDisk = record.totalEntries = GetU16(z.data() + endAt + 10);
             record.directorySize = GetU32(z.data() + endAt + 12);
             record.directoryOffset = GetU32(z.data() + endAt + 16);
             Zip64Locator locator;
             locator.signature = kZip64LocatorSignature;
             locator.endRecordOffset = endAt;
             EndRecord end;
             end.signature = kEndRecordSignature;
             end.diskNumber = end.directoryDisk = end.entriesOnDisk = end.totalEntries = 0xFFFF;
             end.directorySize = end.directoryOffset = kMax32;
             z.resize(endAt);
             z += EncodeZip64EndRecord(record) + EncodeZip64Locator(locator) + EncodeEndRecord(end);
         },
         std::nullopt, "", 0},
    };
    const std::vector<EntryPlace> places = Places(*good_);
    // Taken from the good archive: the changed copies must keep its file and entry counts.
    const ArchiveCheckResult original = CheckBytes(*good_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = *good_;
        c.change(bytes, places);
        const ArchiveCheckResult result = CheckBytes(bytes);
        EXPECT_TRUE(result.Valid()) << static_cast<int>(result.problem) << " " << result.entryName;
        EXPECT_EQ(result.files, original.files);
        if (!c.warning) {
            EXPECT_TRUE(result.warnings.empty());
        } else {
            ASSERT_EQ(result.warnings.size(), 1u);
            EXPECT_EQ(result.warnings[0].kind, c.warning);
            EXPECT_EQ(result.warnings[0].value, c.value);
            EXPECT_TRUE(c.entry.empty() ? result.warnings[0].entryName.empty()
                                        : EndsWith(result.warnings[0].entryName, c.entry))
                << result.warnings[0].entryName;
        }
        const fs::path file = *dir_ / "irregular.zip";
        WriteFileBytes(file, bytes);
        const ArchiveCheckResult fromFile = CheckArchiveFile(file);
        EXPECT_TRUE(fromFile.Valid());
        EXPECT_EQ(fromFile.warnings.size(), result.warnings.size());

        MemoryStream stream(bytes);
        const TStoredEntries stored = ReadStoredEntries(stream);
        // The restore's directory reader must see every entry despite the change.
        EXPECT_EQ(stored.entries.size(), original.entries);

        // testzip returns None only when every entry reads back with a matching CRC.
        auto py = RunProgram({"/usr/bin/python3", "-c",
                              "import sys, zipfile\n"
                              "assert zipfile.ZipFile(sys.argv[1]).testzip() is None\n",
                              file.string()});
        EXPECT_EQ(py.exitCode, 0) << py.err;
    }
}

TEST_F(ArchiveCheckTest, SizesAndCrcOfAMismatchAreReported) {
    std::string bytes = *good_;
    const auto e = Entry(Places(bytes), "rio.txt");
    // Both headers claim 26 bytes. The real data is 20 bytes: "relatório" is 10 in UTF-8, the
    // blanks, "do" and "posto" add 9, and the newline adds 1.
    PutU32(bytes.data() + e.central + 24, 26);
    PutU32(bytes.data() + e.local + 22, 26);
    ArchiveCheckResult result = CheckBytes(bytes);
    EXPECT_EQ(result.problem, CheckProblem::WrongSize);
    EXPECT_EQ(result.expected, 26u);
    EXPECT_EQ(result.actual, 20u); // "relatório do posto\n" in UTF-8
}

TEST_F(ArchiveCheckTest, FilesThatCannotBeReadAreNotCalledDamaged) {
    // A file that cannot be opened is reported as unreadable with the system's error number, not
    // as damaged.
    auto missing = CheckArchiveFile(*dir_ / "nao-existe.zip");
    EXPECT_EQ(missing.problem, CheckProblem::CannotOpen);
    EXPECT_EQ(missing.systemError, ENOENT);
    EXPECT_TRUE(missing.Unreadable());
    // A folder given as the archive also fails to open.
    auto folder = CheckArchiveFile(dir_->path());
    EXPECT_EQ(folder.problem, CheckProblem::CannotOpen);

    // A cut file on disk, as a crash while copying leaves it.
    fs::path cut = *dir_ / "cortado.zip";
    // Cutting the last 30 bytes removes the whole 22-byte end record, so none can be found.
    WriteFileBytes(cut, good_->substr(0, good_->size() - 30));
    auto result = CheckArchiveFile(cut);
    EXPECT_EQ(result.problem, CheckProblem::NoEndRecord);
    EXPECT_TRUE(result.Damaged());
}

// Archives of the other tools: Zip64 local fields, data descriptors, stored entries, a comment. The check
// must not call them damaged.
TEST_F(ArchiveCheckTest, ArchivesOfOtherToolsPass) {
    fs::path made = *dir_ / "python.zip";
    // The wrapper has no seek, so zipfile writes data descriptors after the first entries. Append
    // mode then adds a forced-Zip64 entry, a stored entry and a comment. "pasta/" is a folder,
    // which leaves three files.
    auto py = RunProgram({"/usr/bin/python3", "-c", R"(
import sys, zipfile
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as raw:
    with zipfile.ZipFile(Unseekable(raw), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('descritor.txt', 'dados ' * 5000)
        z.writestr('pasta/', '')
with zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED) as z:
    with z.open('zip64.txt', 'w', force_zip64=True) as f:
        f.write(b'abc' * 10000)
    z.writestr('guardado.txt', 'sem compressão', compress_type=zipfile.ZIP_STORED)
    z.comment = b'comentario'
)",
                          made.string()});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    auto result = CheckArchiveFile(made);
    EXPECT_TRUE(result.Valid()) << static_cast<int>(result.problem) << " " << result.entryName;
    EXPECT_EQ(result.files, 3u);

    // The 7z program must be installed for this part.
    ASSERT_TRUE(tarvo::testing::ProgramsPresent({"7z"}));
    fs::path seven = *dir_ / "7z.zip";
    // -mx1 is 7z's fastest deflate level. The source folder holds the same five files as the good
    // archive.
    auto run = RunProgram({"7z", "a", "-tzip", "-mx1", seven.string(), (*dir_ / "origem").string()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto r = CheckArchiveFile(seven);
    EXPECT_TRUE(r.Valid()) << static_cast<int>(r.problem) << " " << r.entryName;
    EXPECT_EQ(r.files, 5u);
}

// The Zip64 forms: local and central Zip64 fields in every entry of our archiver's z64Always mode, and the
// Zip64 end records of an archive with more than 65,535 entries.
TEST_F(ArchiveCheckTest, Zip64FormsPassAndABrokenZip64EndRecordIsCaught) {
    TZipArchiver zip;
    tarvo::zip::testing::ConfigureLikeTheRun(zip, *dir_ / "z64.zip", *dir_ / "origem");
    // In z64Always mode every entry carries Zip64 fields in both its local and central headers.
    zip.Zip64Mode = TZip64Mode::z64Always;
    tarvo::zip::testing::AddFolder(zip);
    auto sempre = CheckArchiveFile(*dir_ / "z64.zip");
    EXPECT_TRUE(sempre.Valid()) << static_cast<int>(sempre.problem) << " " << sempre.entryName;
    EXPECT_EQ(sempre.files, 5u);

    // More entries than the classic end record can count (65535), so Python writes Zip64 end
    // records.
    const fs::path muitas = NumberedFiles("muitas.zip", 65600);
    ASSERT_FALSE(muitas.empty());
    auto r = CheckArchiveFile(muitas);
    EXPECT_TRUE(r.Valid()) << static_cast<int>(r.problem) << " " << r.entryName;
    EXPECT_EQ(r.files, 65600u);

    std::string bytes = ReadFileBytes(muitas);
    // Behind the 22-byte end record lie the 20-byte locator and, before it, the 56-byte Zip64 end
    // record, whose signature is checked first.
    const size_t record = bytes.size() - 22 - 20 - 56;
    ASSERT_EQ(GetU32(bytes.data() + record), 0x06064B50u);
    // Offset 24 of the Zip64 end record is the entry count on this disk. Writing 65599 into its
    // low half makes it differ from the total.
    PutU32(bytes.data() + record + 24, 65599); // entries on this disk (low half) differ from the total
    EXPECT_EQ(CheckBytes(bytes).problem, CheckProblem::BadZip64Records);
    // The same record with its signature broken must also be caught.
    bytes[record] = 'X';
    EXPECT_EQ(CheckBytes(bytes).problem, CheckProblem::BadZip64Records);
}

// A directory of thousands of records is parsed in slices on several threads; each fault in it must come to
// the verdict, and name the entry, that one pass over it gives.
TEST_F(ArchiveCheckTest, ALargeDirectoryParsedInSlicesGivesTheVerdictOfOnePass) {
    // 6000 records make a directory large enough to be parsed in slices by the file check.
    const fs::path milhares = NumberedFiles("milhares.zip", 6000);
    ASSERT_FALSE(milhares.empty());
    const std::string good = ReadFileBytes(milhares);
    const auto places = Places(good);
    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        CheckProblem problem;
        const char *entry;
    } cases[] = {
        {"a Zip64 marker without its field, late in the directory",
         [&](std::string &z) { PutU32(z.data() + places[5000].central + 24, 0xFFFFFFFF); }, CheckProblem::BadDirectory,
         "05000.txt"},
        {"a local header offset past the data, in the middle",
         [&](std::string &z) { PutU32(z.data() + places[3100].central + 42, 0x7FFFFFF0); },
         CheckProblem::EntryOutsideData, "03100.txt"},
        {"a record that is none (names the one before)", [&](std::string &z) { z[places[3000].central] = 'X'; },
         CheckProblem::BadDirectory, "02999.txt"},
        {"a length that leaves the records short of the directory's end",
         [&](std::string &z) { PutU16(z.data() + places[4500].central + 32, 1); }, CheckProblem::BadDirectory,
         "04500.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        const ArchiveCheckResult onePass = CheckBytes(bytes);
        EXPECT_EQ(onePass.problem, c.problem);
        EXPECT_EQ(onePass.entryName, c.entry);
        fs::path file = *dir_ / "milhares-danificado.zip";
        WriteFileBytes(file, bytes);
        const ArchiveCheckResult slices = CheckArchiveFile(file);
        EXPECT_EQ(slices.problem, onePass.problem);
        EXPECT_EQ(slices.entryName, onePass.entryName);
    }
    // The undamaged archive still passes the sliced check.
    EXPECT_TRUE(CheckArchiveFile(milhares).Valid());
}

} // namespace
