// A commit cut short at any of its steps (the process ends on the spot, as under kill -9) leaves, after the
// next open, the archive exactly as it was before that commit; an archive that was being created is removed;
// no journal or saved tail is left behind. A run recovers every journal of its destination folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

enum class Kind { Extend, Replace, Create };

class CommitJournal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(base);
        fs::create_directories(fresh);
        fs::create_directories(temp);
        WriteFileBytes(base / "a.txt", TextBytes(1100000, 1));
        WriteFileBytes(base / "b.bin", NoiseBytes(300000, 2));
        WriteFileBytes(fresh / "n1.txt", TextBytes(1200000, 3));
        WriteFileBytes(fresh / "n2.txt", TextBytes(600000, 4));
    }
    void Configure(TZipArchiver &zip, const fs::path &archive, Kind kind) {
        ConfigureLikeTheRun(zip, archive, kind == Kind::Extend || kind == Kind::Create ? fresh : base,
                            {kind == Kind::Replace ? "a.txt" : "*.*"});
        zip.TempDir = temp.string();
        zip.CompressionThreads = 1; // the child process below runs on one thread
    }
    // Writes the archive the commit starts from (none for Create).
    void Prepare(const fs::path &archive, Kind kind) {
        fs::remove(archive);
        if (kind == Kind::Create)
            return;
        WriteFileBytes(base / "a.txt", TextBytes(1100000, 1));
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, archive, base);
        AddFolder(zip);
        if (kind == Kind::Replace)
            WriteFileBytes(base / "a.txt", TextBytes(700000, 7)); // the first entry changes: the rest moves
    }
    // Runs the commit in a child process that ends itself at its `stopAt`-th event; false when the commit
    // finished before.
    bool InterruptedAt(const fs::path &archive, Kind kind, int stopAt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            TZipArchiver zip;
            Configure(zip, archive, kind);
            int seen = 0;
            zip.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation,
                                     TZipProgressPhase, bool &) {
                if (++seen == stopAt)
                    ::_exit(42);
            };
            zip.OnOverallProgress = [&](TBaseArchiver &, double, TZipProcessOperation, TZipProgressPhase, bool &) {
                if (++seen == stopAt)
                    ::_exit(42);
            };
            try {
                AddFolder(zip);
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 42 || WEXITSTATUS(status) == 0)) << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 42;
    }
    // No journal, temporary journal or saved tail of `archive` is left beside it.
    void ExpectNothingLeftBeside(const fs::path &archive) {
        EXPECT_FALSE(HasPendingCommitJournal(archive));
        const std::string name = archive.filename().string();
        for (const auto &entry : fs::directory_iterator(archive.parent_path())) {
            const std::string other = entry.path().filename().string();
            EXPECT_TRUE(other.find(name + ".") != 0 && other.find("." + name + ".tmp") == std::string::npos)
                << other << " is left";
        }
        EXPECT_TRUE(fs::is_empty(temp)) << "something is left in the temporary folder";
    }

    TempDir work;
    ScopedEnv config{"XDG_CONFIG_HOME", (work / "config").string()};
    fs::path base = work / "base";
    fs::path fresh = work / "novo";
    fs::path temp = work / "tmp";
};

TEST_F(CommitJournal, InterruptedAtAnyEventTheNextOpenPutsTheArchiveBack) {
    const fs::path archive = work / "copia.zip";
    for (Kind kind : {Kind::Extend, Kind::Replace, Kind::Create}) {
        SCOPED_TRACE(kind == Kind::Extend ? "extend" : kind == Kind::Replace ? "replace" : "create");
        int stops = 0;
        for (int stopAt = 1; stopAt < 200; ++stopAt) {
            SCOPED_TRACE("stopped at event " + std::to_string(stopAt));
            Prepare(archive, kind);
            const std::string before = kind == Kind::Create ? std::string() : ReadFileBytes(archive);
            if (!InterruptedAt(archive, kind, stopAt))
                break;
            ++stops;
            // The first event comes before anything is written; a new archive has its journal from the start.
            EXPECT_EQ(HasPendingCommitJournal(archive), stopAt > 1 || kind == Kind::Create);
            if (kind == Kind::Create) {
                EXPECT_EQ(RecoverCommitJournal(archive), JournalRecovery::RolledBack);
                EXPECT_FALSE(fs::exists(archive));
            } else {
                TZipArchiver zip; // opening is what rolls back
                zip.FileName = archive.string();
                zip.Open();
                EXPECT_EQ(zip.Count(), 2);
                zip.Close();
                EXPECT_TRUE(ReadFileBytes(archive) == before) << "the archive differs from before the commit";
            }
            ExpectNothingLeftBeside(archive);
        }
        EXPECT_GE(stops, 8);
    }
    // After all that, a commit runs to its end and the readers accept the result.
    Prepare(archive, Kind::Extend);
    TZipArchiver zip;
    Configure(zip, archive, Kind::Extend);
    AddFolder(zip);
    ExpectNothingLeftBeside(archive);
    Manifest m;
    AddTreeFullPaths(m, base);
    AddTreeFullPaths(m, fresh);
    const ReaderVerdicts v = CheckWithReaders(archive, m);
    EXPECT_TRUE(v.AllAccept()) << v.details;
}

TEST_F(CommitJournal, RecoveringAFolderPutsBackEveryInterruptedArchive) {
    const fs::path extended = work / "destino" / "20240101000000_dados.zip";
    const fs::path created = work / "destino" / "20240102000000_dados.zip";
    fs::create_directories(extended.parent_path());
    Prepare(extended, Kind::Extend);
    const std::string before = ReadFileBytes(extended);
    ASSERT_TRUE(InterruptedAt(extended, Kind::Extend, 4));
    ASSERT_TRUE(InterruptedAt(created, Kind::Create, 4));
    const std::vector<std::string> lines = RecoverCommitJournals(extended.parent_path());
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(ReadFileBytes(extended) == before);
    EXPECT_FALSE(fs::exists(created));
    ExpectNothingLeftBeside(extended);
    ExpectNothingLeftBeside(created);
    EXPECT_TRUE(RecoverCommitJournals(extended.parent_path()).empty());
}

// A commit that rewrites entries names its saved tail in the journal before it copies the tail; cut short while
// copying, it has not touched the archive, and the next open removes the partial copy with the journal. A
// short copy beside an archive that did change is still an error that keeps the journal.
TEST_F(CommitJournal, ACommitCutWhileSavingItsTailLeavesNoCopyBehind) {
    const fs::path archive = work / "copia.zip";
    Prepare(archive, Kind::Replace);
    const std::string before = ReadFileBytes(archive);
    TCommitJournal journal;
    journal.oldSize = before.size();
    journal.writeStart = 30;
    journal.tailName = NewSavedTailName(archive);
    const fs::path tail = archive.parent_path() / journal.tailName;
    for (const bool archiveChanged : {false, true}) {
        SCOPED_TRACE(archiveChanged ? "archive changed" : "archive untouched");
        WriteFileBytes(archive, before);
        WriteFileBytes(tail, before.substr(30, 1000)); // the copy stopped after 1,000 bytes
        WriteCommitJournal(archive, journal, nullptr, false).Release();
        if (archiveChanged)
            WriteFileBytes(archive, before.substr(0, 30));
        if (!archiveChanged) {
            EXPECT_EQ(RecoverCommitJournal(archive), JournalRecovery::RolledBack);
            EXPECT_TRUE(ReadFileBytes(archive) == before);
            ExpectNothingLeftBeside(archive);
        } else {
            EXPECT_THROW(RecoverCommitJournal(archive), std::runtime_error);
            EXPECT_TRUE(HasPendingCommitJournal(archive));
        }
    }
}

TEST_F(CommitJournal, AnArchiveHeldByItsWriterIsLeftAlone) {
    const fs::path archive = work / "copia.zip";
    Prepare(archive, Kind::Extend);
    TZipArchiver writer;
    Configure(writer, archive, Kind::Extend);
    bool checked = false;
    writer.OnFileProgress = [&](TBaseArchiver &, const std::string &, double, TZipProcessOperation, TZipProgressPhase,
                                bool &) {
        if (checked)
            return;
        checked = true;
        // Mid-commit: the journal is there, and a recovery from outside must not touch the running commit.
        EXPECT_TRUE(HasPendingCommitJournal(archive));
        EXPECT_EQ(RecoverCommitJournal(archive), JournalRecovery::Busy);
        EXPECT_TRUE(RecoverCommitJournals(archive.parent_path()).empty());
    };
    AddFolder(writer);
    EXPECT_TRUE(checked);
    ExpectNothingLeftBeside(archive);
    EXPECT_TRUE(UnzipTestPasses(archive));
}

} // namespace
