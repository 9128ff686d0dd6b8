// The real program killed with SIGKILL at random moments of large commits (extending an archive with 200 MB,
// replacing its entries through the saved tail, creating a new one): after the next open every archive is
// what it was before that commit, or what the finished commit made of it, and all three readers accept it.
// A SIGTERM turns into the cancel request: the archive is rolled back at once and the program says so.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/ProgramaFilho.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;
using Clock = std::chrono::steady_clock;

namespace {

#ifdef TARVO_EXE
const char *kExe = TARVO_EXE;
#else
const char *kExe = nullptr;
#endif

enum class Kind { Extend, Replace, Create };

// The names and sizes of the files in `folder`, for a failure message.
std::string LeftIn(const fs::path &folder) {
    std::string names;
    for (const auto &entry : fs::directory_iterator(folder))
        names += entry.path().filename().string() + " (" + std::to_string(entry.file_size()) + " bytes) ";
    return names;
}

class KillDuringCommit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kExe) << "the program is not part of this build";
        ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z", "python3"}));
        fs::create_directories(archive.parent_path());
        fs::create_directories(dados);
        fs::create_directories(novo);
        fs::create_directories(temp);
        WriteFileBytes(dados / "a.txt", TextBytes(1000000, 1));
        WriteFileBytes(dados / "grande.txt", TextBytes(20000000, 2));
        WriteFileBytes(dados / "b.bin", NoiseBytes(200000, 3));
        for (int i = 0; i < 4; ++i)
            WriteFileBytes(novo / ("parte" + std::to_string(i) + ".txt"), TextBytes(50000000, 10 + i));
        ASSERT_EQ(Wait(Start(archive, dados)), 0);
        original = ReadFileBytes(archive);
    }

    // Starts `--compactar archive folder` with the temporary folder of the test.
    pid_t Start(const fs::path &to, const fs::path &folder) {
        return tarvo::testing::IniciarFilho(
            {kExe, "--compactar", to.string(), folder.string()},
            {{"QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temp.string()}, {}, work / "stderr.txt"});
    }
    // The exit code, or -signal.
    static int Wait(pid_t pid) { return tarvo::testing::EsperarFilho(pid); }
    // Puts the archive back to where the commit of `kind` starts, and names the folder the commit adds.
    fs::path Prepare(Kind kind) {
        fs::remove(archive);
        if (kind != Kind::Create)
            WriteFileBytes(archive, original);
        WriteFileBytes(dados / "a.txt", TextBytes(1000000, 1));
        if (kind == Kind::Replace) {
            WriteFileBytes(dados / "a.txt", TextBytes(700000, 99)); // every entry is replaced, the first shrinks
            return dados;
        }
        return novo;
    }
    Manifest After(Kind kind) {
        Manifest m;
        if (kind != Kind::Create)
            AddTreeFullPaths(m, dados);
        if (kind != Kind::Replace)
            AddTreeFullPaths(m, novo);
        return m;
    }

    // Nothing but the archive (when there is one) is left in its folder.
    void ExpectNothingBesideTheArchive() {
        for (const auto &entry : fs::directory_iterator(archive.parent_path()))
            EXPECT_EQ(entry.path(), archive) << "a saved tail or journal is left: " << LeftIn(archive.parent_path());
        EXPECT_TRUE(fs::is_empty(temp)) << "left in the temporary folder: " << LeftIn(temp);
    }

    TempDir work;
    ScopedEnv config{"XDG_CONFIG_HOME", (work / "config").string()}; // the user's key, shared with the program
    fs::path dados = work / "dados";
    fs::path novo = work / "novo";
    fs::path temp = work / "tmp";
    fs::path archive = work / "destino" / "copia.zip";
    std::string original;
};

TEST_F(KillDuringCommit, HeavyThirtyKillsAtRandomMomentsLeaveAWholeArchive) {
    const Kind kinds[] = {Kind::Extend, Kind::Replace, Kind::Create};
    double duration[3] = {};
    for (int k = 0; k < 3; ++k) {
        const fs::path folder = Prepare(kinds[k]);
        const auto start = Clock::now();
        ASSERT_EQ(Wait(Start(archive, folder)), 0);
        duration[k] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    std::mt19937 random(20261215);
    int interrupted = 0;
    for (int i = 0; i < 30; ++i) {
        const int k = i % 3;
        const Kind kind = kinds[k];
        const fs::path folder = Prepare(kind);
        const int delay = std::uniform_int_distribution<int>(0, static_cast<int>(duration[k]))(random);
        SCOPED_TRACE("kill " + std::to_string(i) + " after " + std::to_string(delay) + " ms");
        const pid_t pid = Start(archive, folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        ::kill(pid, SIGKILL);
        const int result = Wait(pid);
        ASSERT_TRUE(result == 0 || result == -SIGKILL) << result;
        if (HasPendingCommitJournal(archive))
            ++interrupted;

        if (kind == Kind::Create) {
            RecoverCommitJournal(archive); // what a run does with its destination folder
        } else {
            TZipArchiver zip; // what the next open does
            zip.FileName = archive.string();
            zip.Open();
            zip.Close();
        }
        EXPECT_FALSE(HasPendingCommitJournal(archive));
        ExpectNothingBesideTheArchive();
        const bool before = kind == Kind::Create ? !fs::exists(archive) : ReadFileBytes(archive) == original;
        if (before && kind == Kind::Create)
            continue;
        Manifest expected;
        if (before)
            AddTreeFullPaths(expected, dados);
        else
            expected = After(kind);
        if (before && kind == Kind::Replace)
            WriteFileBytes(dados / "a.txt", TextBytes(1000000, 1)); // the sources the old archive holds
        const ReaderVerdicts v = CheckWithReaders(archive, expected);
        EXPECT_TRUE(v.AllAccept()) << (before ? "as before: " : "as after: ") << v.details;
    }
    EXPECT_GE(interrupted, 10); // most kills fell inside a commit
}

// True once the commit of `pid` on `archive` is under way (its journal is on the disk); false when the program
// ended first or a minute passed.
bool WaitForTheCommit(pid_t pid, const fs::path &archive) {
    const auto limit = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < limit) {
        if (HasPendingCommitJournal(archive))
            return true;
        siginfo_t ended{}; // looked at, not reaped: the caller still waits for it
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(KillDuringCommit, HeavySigtermRollsTheCommitBack) {
    // The signal goes when the commit has begun, not at a time taken from an earlier run: on a loaded machine
    // one run of the same work can take twice as long as another.
    Prepare(Kind::Extend);
    const pid_t pid = Start(archive, novo);
    if (!WaitForTheCommit(pid, archive)) {
        ::kill(pid, SIGKILL);
        Wait(pid);
        FAIL() << "the commit did not begin: " << ReadFileBytes(work / "stderr.txt");
    }
    ::kill(pid, SIGTERM);
    EXPECT_EQ(Wait(pid), 1);
    EXPECT_NE(ReadFileBytes(work / "stderr.txt").find("interrompido"), std::string::npos);
    EXPECT_FALSE(HasPendingCommitJournal(archive));
    ExpectNothingBesideTheArchive();
    EXPECT_TRUE(ReadFileBytes(archive) == original);
    Manifest m;
    AddTreeFullPaths(m, dados);
    const ReaderVerdicts v = CheckWithReaders(archive, m);
    EXPECT_TRUE(v.AllAccept()) << v.details;
}

} // namespace
