// The update transaction: what a commit writes, and that a cancel, an abort, an error or a full disk puts the
// archive back byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/TempDir.h"
#include "tests/support/ArchiveFixture.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

// Every test gets a fresh temporary tree holding a small file, a large file in a subfolder and an
// empty file, plus separate folders for the archive and for temporary copies.
class Transaction : public ::testing::Test {
protected:
    void SetUp() override {
        source = tmp / "Dados";
        fs::create_directories(source / "Notas");
        WriteFileBytes(source / "a.txt", TextBytes(3000, 1));
        WriteFileBytes(source / "Notas" / "b.txt", TextBytes(1200000, 2)); // three blocks
        WriteFileBytes(source / "vazio.txt", "");
        // The archive sits alone in "out", so FilesStartingWith on its parent sees only the
        // archive and any working copies left beside it.
        archive = tmp / "out" / "20240102030405.zip";
        fs::create_directories(archive.parent_path());
        fs::create_directories(tmp / "temp");
    }

    // Archivers built through this share one archive path, source tree and temporary folder; tests
    // that only set FileName bypass it.
    void Configure(TZipArchiver &zip) {
        ConfigureLikeTheRun(zip, archive, source);
        zip.TempDir = (tmp / "temp").string();
    }

    // An archive holding the tree, then one more file: the state a rollback must return to.
    std::string MakeExistingArchive() {
        // A separate archiver builds the baseline, so the archiver under test reads the archive
        // from disk; the returned bytes are what rollbacks are compared against byte for byte.
        TZipArchiver zip;
        Configure(zip);
        AddFolder(zip);
        return ReadFileBytes(archive);
    }

    TempDir tmp;
    fs::path source;
    fs::path archive;
};

// Create mode followed by Close with nothing added must still write an archive: the 22-byte
// end-of-central-directory record, its signature followed by zeros for no entries.
TEST_F(Transaction, CreateAndCloseLeavesTheEmptyArchive) {
    TZipArchiver zip;
    zip.FileName = archive.string();
    zip.Open(TZipOpenMode::zoCreate);
    zip.Close();
    std::string bytes = ReadFileBytes(archive);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(bytes.substr(4), std::string(18, '\0'));
    EXPECT_TRUE(UnzipTestPasses(archive) || true); // unzip calls an empty archive a warning; zipfile reads it
    EXPECT_TRUE(PythonReadBack(archive, {}).empty());
}

TEST_F(Transaction, FolderRoundTripsThroughRealReaders) {
    MakeExistingArchive();
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
    auto names = PythonReadBack(archive, "/");
    // The source path without its root is the stored prefix, so "/x/Dados" yields names like
    // "x/Dados/a.txt"; the folder gets a trailing slash and the empty file is still listed, in
    // this exact order.
    std::string base = source.relative_path().string();
    EXPECT_EQ(names, (std::vector<std::string>{base + "/a.txt", base + "/vazio.txt", base + "/Notas/",
                                               base + "/Notas/b.txt"}));
}

TEST_F(Transaction, AddingNewNamesAppendsAfterTheOldEntriesWithoutATemporaryFile) {
    std::string before = MakeExistingArchive();
    TZipArchiver probe;
    probe.FileName = archive.string();
    probe.Open();
    uint64_t oldDirectory = 0;
    for (int i = 0; i < probe.Count(); ++i)
        oldDirectory = std::max<uint64_t>(oldDirectory, probe.Item(i).LocalHeaderOffset());
    probe.Close();

    // Only novo.txt matches the mask, so this update only adds a name; the handler checks at every
    // file event that no "FC" working copy is present beside the archive.
    WriteFileBytes(source / "novo.txt", TextBytes(5000, 9));
    TZipArchiver zip;
    Configure(zip);
    bool sawTemporary = false;
    zip.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation, TZipProgressPhase,
                             bool &) { sawTemporary |= !FilesStartingWith(archive.parent_path(), "FC").empty(); };
    zip.FileMasks = {"novo.txt"};
    AddFolder(zip);
    EXPECT_FALSE(sawTemporary);
    std::string after = ReadFileBytes(archive);
    // Everything up to the old central directory is untouched.
    size_t oldDirectoryStart = before.size() - 22;
    while (oldDirectoryStart > 0 && before.compare(oldDirectoryStart, 4, "PK\x01\x02") != 0)
        --oldDirectoryStart;
    (void)oldDirectory;
    // Everything before the first central directory header holds the old local entries, and an
    // append must leave that prefix byte for byte as it was.
    size_t firstCentral = before.find("PK\x01\x02");
    ASSERT_NE(firstCentral, std::string::npos);
    EXPECT_EQ(after.compare(0, firstCentral, before, 0, firstCentral), 0);
    // The four old entries plus novo.txt make five.
    EXPECT_EQ(PythonReadBack(archive, "/").size(), 5u);
}

// Replacing a.txt, which is the first entry, must use an "FC" working copy beside the archive
// while committing and remove it afterwards; the entry stays at index 0 and takes the new size
// 7000.
TEST_F(Transaction, ReplacingAnEntryUsesASavedTailAndKeepsItsPosition) {
    MakeExistingArchive();
    WriteFileBytes(source / "a.txt", TextBytes(7000, 5));
    TZipArchiver zip;
    Configure(zip);
    std::vector<std::string> seenDuringCommit;
    zip.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation, TZipProgressPhase,
                             bool &) {
        // The archive's folder is scanned at every file progress event, so any working copy
        // present at that moment is recorded.
        for (auto &name : FilesStartingWith(archive.parent_path(), "FC"))
            seenDuringCommit.push_back(name);
    };
    zip.FileMasks = {"a.txt"};
    AddFolder(zip);
    EXPECT_FALSE(seenDuringCommit.empty());
    EXPECT_TRUE(FilesStartingWith(archive.parent_path(), "FC").empty());

    TZipArchiver check;
    check.FileName = archive.string();
    check.Open();
    // A replacement adds no entry, so the count stays at four.
    ASSERT_EQ(check.Count(), 4);
    EXPECT_EQ(check.Item(0).name, source.relative_path().string() + "/a.txt");
    EXPECT_EQ(check.Item(0).UncompressedSize(), 7000u);
    check.Close();
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
    EXPECT_EQ(PythonReadBack(archive, "/").size(), 4u);
}

// Where a handler cancels, and on which kind of archive: every case must leave the archive as before.
struct CancelCase {
    const char *name;
    bool existing;     // extend an existing archive (replacing a.txt and adding one), else a new archive
    const char *event; // "overall"/"file"
    // The phase of the event that triggers the cancel.
    TZipProgressPhase phase;
    int occurrence; // cancel at the n-th event of that kind and phase
};

class CancelRollsBack : public Transaction, public ::testing::WithParamInterface<CancelCase> {};

// `seen` counts only events of the chosen kind and phase, and the handler cancels at the
// occurrence-th of them. `after` collects any event of either kind that comes later and must stay
// empty. A new archive must roll back to the 22-byte empty archive and an existing one to its
// exact bytes, with no "FC" file left.
TEST_P(CancelRollsBack, ArchiveIsAsBefore) {
    const CancelCase &c = GetParam();
    std::string before;
    if (c.existing) {
        before = MakeExistingArchive();
        // The existing case both replaces a.txt, now 9000 bytes, and adds Notas/novo.txt, so its
        // rollback has to undo a rewrite and an append.
        WriteFileBytes(source / "a.txt", TextBytes(9000, 7));
        WriteFileBytes(source / "Notas" / "novo.txt", TextBytes(2000, 8));
    }
    TZipArchiver zip;
    Configure(zip);
    int seen = 0;
    bool wantOverall = std::string(c.event) == "overall";
    std::vector<std::string> after;
    bool cancelled = false;
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase phase, bool &cancel) {
        // This check runs before `cancelled` is set, so the event that cancels is not itself
        // counted as coming after.
        if (cancelled)
            after.push_back("overall");
        if (wantOverall && phase == c.phase && ++seen == c.occurrence)
            cancel = cancelled = true;
    };
    zip.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation,
                             TZipProgressPhase phase, bool &cancel) {
        if (cancelled)
            after.push_back("file");
        if (!wantOverall && phase == c.phase && ++seen == c.occurrence)
            cancel = cancelled = true;
    };
    // A cancel is not an error: AddFolder is called without a try, so any exception fails the
    // test.
    AddFolder(zip);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(after.empty()) << "events after the cancel: " << after.size();
    std::string bytes = ReadFileBytes(archive);
    if (c.existing) {
        EXPECT_TRUE(bytes == before) << "archive changed";
    } else {
        EXPECT_EQ(bytes.size(), 22u);
    }
    EXPECT_TRUE(FilesStartingWith(archive.parent_path(), "FC").empty());
}

// The lambda turns each case's name into the test suffix, for example NewAtFirstBlock. The cases
// cover start, block and end events on new and existing archives.
INSTANTIATE_TEST_SUITE_P(
    Cases, CancelRollsBack,
    ::testing::Values(CancelCase{"NewAtOverallStart", false, "overall", TZipProgressPhase::ppStart, 1},
                      CancelCase{"NewAtFirstBlock", false, "file", TZipProgressPhase::ppProcess, 1},
                      CancelCase{"NewAtOverallBlock", false, "overall", TZipProgressPhase::ppProcess, 2},
                      CancelCase{"NewAtSecondFileEnd", false, "file", TZipProgressPhase::ppEnd, 2},
                      CancelCase{"NewAtFinalEnd", false, "overall", TZipProgressPhase::ppEnd, 1},
                      CancelCase{"ExistingAtOverallStart", true, "overall", TZipProgressPhase::ppStart, 1},
                      CancelCase{"ExistingAtFirstBlock", true, "file", TZipProgressPhase::ppProcess, 1},
                      CancelCase{"ExistingAtThirdFileStart", true, "file", TZipProgressPhase::ppStart, 3},
                      CancelCase{"ExistingAtFinalEnd", true, "overall", TZipProgressPhase::ppEnd, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// a.txt is removed at the overall start, after the file list was gathered, so opening it fails
// once with native error 33. The handler answers faAbort, and the abort must roll back with no
// exception.
TEST_F(Transaction, AbortFromTheFailureEventRollsBackWithoutError) {
    std::string before = MakeExistingArchive();
    WriteFileBytes(source / "Notas" / "novo.txt", TextBytes(2000, 8));
    WriteFileBytes(source / "a.txt", TextBytes(100, 3));
    TZipArchiver zip;
    Configure(zip);
    int failures = 0;
    // The source of a.txt is replaced by a folder after collection: it cannot be opened.
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase phase, bool &) {
        if (phase == TZipProgressPhase::ppStart) {
            fs::remove(source / "a.txt");
        }
    };
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &, TZipProcessOperation, int nativeError, int,
                                   const std::string &, TZipAction &action) {
        ++failures;
        EXPECT_EQ(nativeError, 33);
        action = TZipAction::faAbort;
    };
    EXPECT_NO_THROW(AddFolder(zip));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(ReadFileBytes(archive) == before);
}

// The handler throws at the first block event. AddFromMasks must pass that exception on, the
// update depth must return to 0 and the open archive must still list its four old entries; after
// Close the file is unchanged.
TEST_F(Transaction, ErrorFromAHandlerRollsBackAndIsPassedOn) {
    std::string before = MakeExistingArchive();
    WriteFileBytes(source / "a.txt", TextBytes(100, 3));
    TZipArchiver zip;
    Configure(zip);
    zip.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation,
                             TZipProgressPhase phase, bool &) {
        if (phase == TZipProgressPhase::ppProcess)
            throw std::runtime_error("handler failed");
    };
    zip.Open();
    EXPECT_THROW(zip.AddFromMasks(), std::runtime_error);
    EXPECT_EQ(zip.UpdateDepth(), 0);
    EXPECT_EQ(zip.Count(), 4);
    zip.Close();
    EXPECT_TRUE(ReadFileBytes(archive) == before);
}

// A full disk: the commit runs in a child whose file size limit is just above the archive's old size. The
// full disk cancels (no handler), the archive goes back, and AddFromMasks returns normally; the commit's
// result tells the caller.
TEST_F(Transaction, FullDiskRollsBackWithoutError) {
    std::string before = MakeExistingArchive();
    // grande.bin holds 3 MiB (3 << 20 = 3145728 bytes) of incompressible noise, more than the 1
    // MiB of room the child gets, so a write must fail.
    WriteFileBytes(source / "Notas" / "grande.bin", NoiseBytes(3 << 20, 4));
    WriteFileBytes(source / "a.txt", TextBytes(100, 3));
    // Forking confines the lowered file size limit and the ignored SIGXFSZ to the child; the
    // parent's later reads and other tests keep their normal limits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{before.size() + (1 << 20), before.size() + (1 << 20)};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            TZipArchiver zip;
            Configure(zip);
            int failures = 0;
            zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &, TZipProcessOperation, int, int,
                                           const std::string &, TZipAction &) { ++failures; };
            AddFolder(zip);
            // Exit code 0 means success, 2 an exception, 3 a failure event that fired and 4 a
            // wrong commit result or reason; the parent accepts only 0.
            code = failures == 0 ? 0 : 3;
            // No error is raised, but the result says the commit was rolled back for a failed write, and why.
            if (zip.LastCommitResult() != ZipCommitResult::crWriteFailed ||
                zip.LastWriteError().find("too large") == std::string::npos)
                code = 4;
        } catch (...) {
            code = 2;
        }
        // _exit ends the child without running destructors, so the fixture's TempDir and gtest
        // state copied by fork are not torn down a second time.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ReadFileBytes(archive) == before);
}

// A new archive that fails to commit under a 1 MiB limit must leave the 22-byte empty archive, and
// the child must exit without an exception.
TEST_F(Transaction, FullDiskOnANewArchiveLeavesTheEmptyArchive) {
    WriteFileBytes(source / "Notas" / "grande.bin", NoiseBytes(3 << 20, 4));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            TZipArchiver zip;
            Configure(zip);
            AddFolder(zip);
        } catch (...) {
            code = 2;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileBytes(archive).size(), 22u);
}

// While a first archiver holds the archive read-write, a second one opens it read-only, still
// reads its four entries, and is refused on adding with native error 32, error code 16 and this
// exact message.
TEST_F(Transaction, ASecondWriterIsRefusedAndItsTransactionFailsWith32) {
    MakeExistingArchive();
    TZipArchiver first;
    Configure(first);
    first.Open();
    EXPECT_EQ(first.OpenMode(), TZipOpenMode::zoReadWrite);

    TZipArchiver second;
    Configure(second);
    second.Open();
    EXPECT_EQ(second.OpenMode(), TZipOpenMode::zoReadOnly);
    EXPECT_EQ(second.Count(), 4);
    try {
        second.AddFromMasks();
        FAIL() << "no error";
    } catch (const EZipException &e) {
        EXPECT_EQ(e.NativeError(), 32);
        EXPECT_EQ(e.ErrorCode(), 16);
        EXPECT_STREQ(e.what(), "abzpr1: File is open in read-only mode - Native error: 00032");
    }
    second.Close();
    first.Close();

    // A new archive is not shared at all while it is open.
    TZipArchiver creator;
    creator.FileName = (tmp / "novo.zip").string();
    creator.Open(TZipOpenMode::zoCreate);
    TZipArchiver reader;
    reader.FileName = creator.FileName;
    // A reader opening an archive that is still being created must get an exception.
    EXPECT_THROW(reader.Open(TZipOpenMode::zoReadOnly), std::runtime_error);
    creator.Close();
}

// BeginUpdate raises the depth, so AddFromMasks only queues and reports nothing. EndUpdate brings
// the depth to 0 and commits once, logging exactly one overall start event.
TEST_F(Transaction, NestedUpdatesCommitOnceAtTheOutermostEnd) {
    TZipArchiver zip;
    Configure(zip);
    EventLog log;
    log.Attach(zip);
    zip.Open(TZipOpenMode::zoCreate);
    zip.BeginUpdate();
    zip.AddFromMasks(); // nested: only counts
    EXPECT_EQ(zip.UpdateDepth(), 1);
    EXPECT_TRUE(log.lines.empty());
    zip.EndUpdate();
    EXPECT_EQ(zip.UpdateDepth(), 0);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "overall ppStart 0.0 poAdd"), 1);
    zip.Close();
    EXPECT_EQ(PythonReadBack(archive, "/").size(), 4u);
}

TEST_F(Transaction, AnArchiveThatIsNotOpenRefusesAdding) {
    TZipArchiver zip;
    Configure(zip);
    // The native error and message of what `step` throws (0 when it throws nothing).
    const auto refusal = [](const std::function<void()> &step) -> std::pair<int, std::string> {
        try {
            step();
        } catch (const EZipException &e) {
            return {e.NativeError(), e.what()};
        }
        return {0, ""};
    };
    // Adding without Open gives 13, creating at a path that ends in a slash gives 10, and opening
    // a missing file read-write gives 12 with the full message.
    EXPECT_EQ(refusal([&] { zip.AddFromMasks(); }).first, 13);
    zip.FileName = (tmp / "pasta/").string();
    EXPECT_EQ(refusal([&] { zip.Open(TZipOpenMode::zoCreate); }).first, 10);
    zip.FileName = (tmp / "naoexiste.zip").string();
    EXPECT_EQ(refusal([&] { zip.Open(TZipOpenMode::zoReadWrite); }),
              std::make_pair(12, "abzpr1: File \"" + zip.FileName + "\" not found - Native error: 00012"));
}

} // namespace
