// A journal is rolled back only when abandoned: while its writer lives (it holds the journal's lock), every
// other process leaves it, its saved tail and its archive alone, even when the archive does not exist yet.
// The writer is held just after its journal is in place (TARVO_PAUSA_APOS_REGISTRO) until the test lets it
// go, so the other process certainly meets a live journal; a writer killed there leaves a journal that the
// next recovery takes back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/EsperarAte.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

enum class Kind { Create, Extend, Replace };

class LiveJournal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder);
        fs::create_directories(dados);
        fs::create_directories(novo);
        WriteFileBytes(dados / "a.txt", TextBytes(300000, 1));
        WriteFileBytes(dados / "b.bin", NoiseBytes(100000, 2));
        WriteFileBytes(novo / "c.txt", TextBytes(200000, 3));
    }
    // Forks a writer of `archive` that pauses once each of its journals is in place: `pause` milliseconds, or
    // while the file `pause` exists.
    pid_t StartWriter(const fs::path &archive, Kind kind, const std::string &pause, int rounds = 1) {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        ::setenv("TARVO_PAUSA_APOS_REGISTRO", pause.c_str(), 1);
        int code = 0;
        try {
            for (int round = 0; round < rounds; ++round) {
                const fs::path target =
                    rounds == 1 ? archive : fs::path(archive.string() + "." + std::to_string(round) + ".zip");
                // What a run does before each archive: recover what is abandoned in the destination folder.
                for (const std::string &line : RecoverCommitJournals(target.parent_path()))
                    code = 10, (void)line;
                TZipArchiver zip;
                ConfigureLikeTheRun(zip, target, kind == Kind::Extend ? novo : dados,
                                    {kind == Kind::Replace ? "a.txt" : "*.*"});
                zip.CompressionThreads = 1;
                AddFolder(zip);
            }
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    static int Wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    static bool WaitFor(const std::function<bool()> &condition) {
        return tarvo::testing::EsperarAte(condition, std::chrono::seconds(20));
    }
    void MakeArchive(const fs::path &archive) {
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, archive, dados);
        AddFolder(zip);
    }
    std::vector<std::string> FilesIn(const fs::path &dir) {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir work;
    ScopedEnv config{"XDG_CONFIG_HOME", (work / "config").string()};
    fs::path folder = work / "destino";
    fs::path dados = work / "dados";
    fs::path novo = work / "novo";
};

TEST_F(LiveJournal, AnotherProcessLeavesALiveCommitAloneAndTakesBackAKilledOne) {
    for (const Kind kind : {Kind::Create, Kind::Extend, Kind::Replace}) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::string(kind == Kind::Create   ? "create"
                                     : kind == Kind::Extend ? "extend"
                                                            : "replace") +
                         (killed ? ", writer killed" : ", writer lives"));
            const fs::path archive = folder / "20240101000000_dados.zip";
            fs::remove_all(folder);
            fs::create_directories(folder);
            WriteFileBytes(dados / "a.txt", TextBytes(300000, 1));
            if (kind != Kind::Create)
                MakeArchive(archive);
            const std::string before = kind == Kind::Create ? std::string() : ReadFileBytes(archive);
            if (kind == Kind::Replace)
                WriteFileBytes(dados / "a.txt", TextBytes(200000, 9));

            const fs::path hold = work / "segurar";
            WriteFileBytes(hold, "");
            const pid_t writer = StartWriter(archive, kind, hold.string());
            ASSERT_TRUE(WaitFor([&] { return HasPendingCommitJournal(archive); }));
            // The writer is held just after its journal: a new archive does not exist yet.
            EXPECT_EQ(fs::exists(archive), kind != Kind::Create);
            const auto beside = FilesIn(folder);
            EXPECT_EQ(RecoverCommitJournal(archive), JournalRecovery::Busy);
            EXPECT_TRUE(RecoverCommitJournals(folder).empty());
            EXPECT_EQ(FilesIn(folder), beside) << "the live commit's files were touched";

            if (killed) {
                ::kill(writer, SIGKILL); // still held just after its journal
                EXPECT_EQ(Wait(writer), -SIGKILL);
                fs::remove(hold);
                EXPECT_EQ(RecoverCommitJournals(folder).size(), 1u);
                EXPECT_EQ(fs::exists(archive), kind != Kind::Create);
                if (kind != Kind::Create) {
                    EXPECT_TRUE(ReadFileBytes(archive) == before);
                }
            } else {
                fs::remove(hold); // the writer goes on
                EXPECT_EQ(Wait(writer), 0);
                Manifest m;
                if (kind != Kind::Create)
                    AddTreeFullPaths(m, dados);
                if (kind == Kind::Extend)
                    AddTreeFullPaths(m, novo);
                if (kind == Kind::Create)
                    AddTreeFullPaths(m, dados);
                const ReaderVerdicts v = CheckWithReaders(archive, m);
                EXPECT_TRUE(v.AllAccept()) << v.details;
            }
            EXPECT_EQ(FilesIn(folder).size(), kind == Kind::Create && killed ? 0u : 1u)
                << "left beside the archive: " << ::testing::PrintToString(FilesIn(folder));
        }
    }
}

// Two writers creating archives in one folder at once, each recovering the folder before each archive as a
// run does: neither takes the other's live journal, and every archive is whole.
TEST_F(LiveJournal, TwoProcessesWritingIntoOneFolderKeepEachOthersWork) {
    const pid_t first = StartWriter(folder / "20240101000000_um.zip", Kind::Create, "150", 4);
    const pid_t second = StartWriter(folder / "20240101000000_dois.zip", Kind::Create, "150", 4);
    EXPECT_EQ(Wait(first), 0) << "10: a recovery reported something, 3: a write failed";
    EXPECT_EQ(Wait(second), 0) << "10: a recovery reported something, 3: a write failed";
    const auto names = FilesIn(folder);
    ASSERT_EQ(names.size(), 8u) << ::testing::PrintToString(names);
    Manifest m;
    AddTreeFullPaths(m, dados);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const ReaderVerdicts v = CheckWithReaders(folder / name, m);
        EXPECT_TRUE(v.AllAccept()) << v.details;
    }
}

} // namespace
