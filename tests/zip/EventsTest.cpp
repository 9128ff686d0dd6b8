// The events of a commit: their order and arguments, and what their results do (cancel, ignore, retry,
// abort, disk full).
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

class Events : public ArchiverTest {
protected:
    EventLog log;

    // Relative paths are stored, and the log records every progress event in the order it comes.
    void SetUp() override {
        ArchiverTest::SetUp();
        zip.Options.StorePath = TZipStorePathMode::spRelativePath;
        log.Attach(zip);
    }
    // Events for source files carry the full source path, built here.
    std::string P(const std::string &name) { return (src / name).string(); }
};

TEST_F(Events, OrderForFilesFoldersAndEmptyFiles) {
    // Blocks are 524288 bytes, so progress is reported at 0, 524288 / 1200000 = 43.7 % and 1048576
    // / 1200000 = 87.4 % before each read.
    WriteFileBytes(src / "a.bin", TextBytes(1200000, 1)); // three blocks of 512 KiB
    WriteFileBytes(src / "b.txt", "");
    fs::create_directories(src / "d");
    AddFolder(zip);
    // Overall progress counts the bytes of finished entries plus those of the current one already read.
    const std::vector<std::string> expected = {
        "overall ppStart 0.0 poAdd",
        "file ppStart 0.0 poAdd " + P("a.bin"),
        "file ppProcess 0.0 poAdd " + P("a.bin"),
        "overall ppProcess 0.0 poAdd",
        "file ppProcess 43.7 poAdd " + P("a.bin"),
        "overall ppProcess 43.7 poAdd",
        "file ppProcess 87.4 poAdd " + P("a.bin"),
        "overall ppProcess 87.4 poAdd",
        "file ppEnd 100.0 poAdd " + P("a.bin"),
        "file ppStart 0.0 poAdd " + P("b.txt"),
        "file ppEnd 100.0 poAdd " + P("b.txt"),
        "file ppStart 0.0 poAdd " + P("d") + "/",
        "file ppEnd 100.0 poAdd " + P("d") + "/",
        "overall ppEnd 100.0 poAdd",
    };
    // The empty file and the folder get only start and end, with no block reports and no overall
    // progress between them.
    EXPECT_EQ(log.lines, expected);
}

TEST_F(Events, TenMebibytesGiveTwentyBlockReports) {
    // 10 << 20 = 10485760 bytes, which is exactly 20 blocks of 524288 bytes.
    WriteFileBytes(src / "big.bin", TextBytes(10 << 20, 2));
    AddFolder(zip);
    int fileBlocks = 0, overallBlocks = 0;
    for (const auto &line : log.lines) {
        fileBlocks += line.rfind("file ppProcess", 0) == 0;
        overallBlocks += line.rfind("overall ppProcess", 0) == 0;
    }
    EXPECT_EQ(fileBlocks, 20);
    EXPECT_EQ(overallBlocks, 20);
    // Index 2 is the first block report of the file and index 4 the second, with the overall
    // report between them: 524288 / 10485760 = 5.0 %.
    EXPECT_EQ(log.lines[2], "file ppProcess 0.0 poAdd " + P("big.bin"));
    EXPECT_EQ(log.lines[4], "file ppProcess 5.0 poAdd " + P("big.bin"));
}

TEST_F(Events, NothingMatchedStillReportsStartAndEndWithDelete) {
    WriteFileBytes(src / "a.txt", "a");
    AddFolder(zip);
    std::string before = ReadFileBytes(archive);
    log.lines.clear();
    // The second run matches no file, so it reports only an overall start and end, with poDelete
    // as the operation, and leaves the archive bytes unchanged.
    zip.FileMasks = {"*.nada"};
    AddFolder(zip);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"overall ppStart 0.0 poDelete", "overall ppEnd 100.0 poDelete"}));
    EXPECT_TRUE(ReadFileBytes(archive) == before);
}

// A failure handler that does nothing skips the file; the others are stored.
TEST_F(Events, IgnoredFailureSkipsTheFile) {
    WriteFileBytes(src / "a.txt", "a");
    WriteFileBytes(src / "b.txt", "b");
    WriteFileBytes(src / "c.txt", "c");
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase phase, bool &) {
        // Collection has already listed b.txt by the time the overall start arrives, so removing
        // it now makes only its open fail.
        if (phase == TZipProgressPhase::ppStart)
            fs::remove(src / "b.txt");
        log.lines.push_back(phase == TZipProgressPhase::ppStart ? "overall start" : "overall other");
    };
    std::string message;
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &name, TZipProcessOperation, int nativeError,
                                   int errorCode, const std::string &text, TZipAction &action) {
        // The action arrives set to faIgnore, so a handler that leaves it unchanged skips the
        // file.
        EXPECT_EQ(action, TZipAction::faIgnore);
        EXPECT_EQ(errorCode, 12);
        message = text;
        log.lines.push_back("failure " + std::to_string(nativeError) + " " + name);
    };
    AddFolder(zip);
    EXPECT_EQ(message, "abzpr1: Cannot open file \"" + P("b.txt") + "\" - Native error: 00033");
    // b.txt gets a start but no end; the final "overall other" is the overall end.
    const std::vector<std::string> expected = {
        "overall start",
        "file ppStart 0.0 poAdd " + P("a.txt"),
        "file ppProcess 0.0 poAdd " + P("a.txt"),
        "overall other",
        "file ppEnd 100.0 poAdd " + P("a.txt"),
        "file ppStart 0.0 poAdd " + P("b.txt"),
        "failure 33 " + P("b.txt"),
        "file ppStart 0.0 poAdd " + P("c.txt"),
        "file ppProcess 0.0 poAdd " + P("c.txt"),
        "overall other",
        "file ppEnd 100.0 poAdd " + P("c.txt"),
        "overall other",
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(Events, RetryIsHonouredAsOftenAsTheHandlerGivesIt) {
    WriteFileBytes(src / "a.txt", "a");
    WriteFileBytes(src / "b.txt", "b");
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase phase, bool &) {
        // Moving b.txt away after collection makes every attempt to open it fail until it is moved
        // back.
        if (phase == TZipProgressPhase::ppStart)
            fs::rename(src / "b.txt", tmp / "b.txt");
    };
    int failures = 0;
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &, TZipProcessOperation, int, int,
                                   const std::string &, TZipAction &action) {
        ++failures;
        // The first three failures ask for a retry with the file still missing; the fourth puts it
        // back first.
        if (failures < 4) {
            action = TZipAction::faRetry;
        } else {
            fs::rename(tmp / "b.txt", src / "b.txt"); // available again: the next retry stores it
            action = TZipAction::faRetry;
        }
    };
    AddFolder(zip);
    EXPECT_EQ(failures, 4);
    // One first attempt and four retries give five start events for b.txt.
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "file ppStart 0.0 poAdd " + P("b.txt")), 5);
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(UnzipTestPasses(archive));
}

TEST_F(Events, ShrinkingSourceFailsWith34AndItsBytesStayUnreferenced) {
    WriteFileBytes(src / "a.bin", TextBytes(2000000, 3));
    WriteFileBytes(src / "b.txt", "b");
    // With one thread the reads follow the reports, so the truncation below comes between two
    // reads of a.bin.
    zip.CompressionThreads = 1; // blocks are read when reported, so the file shrinks between two reads
    zip.OnFileProgress = [&](TBaseArchiver &, const std::string &name, double progress, TZipProcessOperation,
                             TZipProgressPhase phase, bool &) {
        // Progress above 0 means the second block; the file is cut to 600000 bytes, less than the
        // 2000000 seen at collection.
        if (phase == TZipProgressPhase::ppProcess && progress > 0 && name == P("a.bin"))
            fs::resize_file(src / "a.bin", 600000);
    };
    std::string message;
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &, TZipProcessOperation, int nativeError, int,
                                   const std::string &text, TZipAction &) {
        EXPECT_EQ(nativeError, 34);
        message = text;
    };
    AddFolder(zip);
    EXPECT_EQ(message, "abzpr1: Invalid compressed size, rfs.size = 2000000, count = 524288 - Native error: 00034");
    // a.bin is left out of the directory, and unzip still passes, so the bytes already written for
    // it belong to no entry.
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"b.txt"}));
    std::string output;
    EXPECT_TRUE(UnzipTestPasses(archive, &output)) << output;
}

TEST_F(Events, ReplacedEntriesReportTheirStoredNameAndKeepTheOldContentsOnFailure) {
    WriteFileBytes(src / "a.txt", "primeira");
    WriteFileBytes(src / "b.txt", "b");
    AddFolder(zip);
    log.lines.clear();
    WriteFileBytes(src / "a.txt", "segunda versao");
    zip.FileMasks = {"a.txt"};
    AddFolder(zip);
    // Replacing an existing entry is poUpdate; start and end carry the stored name, while block
    // reports carry the source path.
    EXPECT_EQ(log.lines[1], "file ppStart 0.0 poUpdate a.txt");
    EXPECT_EQ(log.lines[2], "file ppProcess 0.0 poUpdate " + P("a.txt"));
    EXPECT_EQ(log.lines[4], "file ppEnd 100.0 poUpdate a.txt");

    // Now the replacement fails: the entry keeps its previous contents.
    std::string failedName;
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation op, TZipProgressPhase phase, bool &) {
        if (phase == TZipProgressPhase::ppStart) {
            EXPECT_EQ(op, TZipProcessOperation::poUpdate);
            // a.txt is removed after collection, so the replacement fails to open it.
            fs::remove(src / "a.txt");
        }
    };
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &name, TZipProcessOperation op, int, int,
                                   const std::string &, TZipAction &) {
        EXPECT_EQ(op, TZipProcessOperation::poUpdate);
        failedName = name;
    };
    AddFolder(zip); // collection still finds a.txt? no: collect first, then it vanishes
    EXPECT_EQ(failedName, "a.txt");
    // The file is written back with the text of the second version, which the entry kept after the
    // failed replacement.
    WriteFileBytes(src / "a.txt", "segunda versao");
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Events, WithoutAFailureHandlerTheUserIsAskedOrTheCommitAborts) {
    WriteFileBytes(src / "a.txt", "a");
    AddFolder(zip);
    std::string before = ReadFileBytes(archive);
    WriteFileBytes(src / "b.txt", "b");
    // With no failure handler and no AskUser, the failure aborts the whole commit and the archive
    // bytes stay as they were.
    zip.OnProcessFileFailure = nullptr;
    zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase phase, bool &) {
        if (phase == TZipProgressPhase::ppStart)
            fs::rename(src / "b.txt", tmp / "b.txt");
    };
    AddFolder(zip); // nobody to ask: abort
    EXPECT_TRUE(ReadFileBytes(archive) == before);

    // The progress handler still moves b.txt away at the start, so the next run fails on it again.
    fs::rename(tmp / "b.txt", src / "b.txt");
    std::string question;
    bool retryOffered = false;
    zip.AskUser = [&](const std::string &text, bool offerRetry) {
        question = text;
        retryOffered = offerRetry;
        // Ignoring in AskUser skips b.txt while the commit goes on, so only a.txt stays in the
        // archive.
        return TZipAction::faIgnore;
    };
    AddFolder(zip);
    EXPECT_EQ(question, "abzpr1: Cannot open file \"" + P("b.txt") +
                            "\" - Native error: 00033. File processing error, possibly disk is full");
    EXPECT_TRUE(retryOffered);
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
}

// A full disk with a handler that makes room: the block is written again at the same place.
TEST_F(Events, DiskFullHandlerThatMakesRoomGetsTheBlockWrittenAgain) {
    // Noise does not compress, so the archive passes the 1 MiB limit set in the child.
    WriteFileBytes(src / "big.bin", NoiseBytes(2 << 20, 5));
    // The file size limit is set in a forked child, so it never reaches the test process; the exit
    // code carries the result back.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1 << 20, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        int calls = 0;
        // The handler exits with 4 on unexpected arguments; otherwise it counts the call and lifts
        // the limit so the block can be written again.
        zip.OnDiskFull = [&](TBaseArchiver &, int volume, const std::string &name, bool &cancel) {
            if (volume != 0 || name != archive.string() || cancel)
                _exit(4);
            ++calls;
            rlimit more{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &more);
        };
        // _exit ends the child without running the test framework's exit handlers; 2 means an
        // exception and 3 a wrong number of handler calls.
        try {
            AddFolder(zip);
        } catch (...) {
            _exit(2);
        }
        _exit(calls == 1 ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The child must end normally with code 0, which means one disk-full call and no exception.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"big.bin"}));
}

} // namespace
