// Archives and every file the archiver writes beside them (the journal, the saved tail) are readable and
// writable by their owner alone, whatever the umask; an archive that is extended keeps the mode it has.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

mode_t ModeOf(const fs::path &file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return 07777;
    return st.st_mode & 07777;
}

class UsualUmask : public ::testing::Test {
protected:
    void SetUp() override { previous_ = ::umask(022); }
    void TearDown() override { ::umask(previous_); }

private:
    mode_t previous_ = 022;
};

TEST_F(UsualUmask, ArchivesJournalsAndTailsAreForTheOwnerAlone) {
    TempDir work;
    fs::create_directories(work / "src");
    fs::create_directories(work / "tmp");
    WriteFileBytes(work / "src" / "a.txt", TextBytes(1200000, 1));
    WriteFileBytes(work / "src" / "b.txt", TextBytes(5000, 2));
    const fs::path archive = work / "copia.zip";

    std::vector<std::pair<std::string, mode_t>> seen; // files beside the archive and in the temporary folder
    auto look = [&](TBaseArchiver &) {
        for (const fs::path &folder : {work.path(), work / "tmp"})
            for (const auto &entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    seen.emplace_back(entry.path().filename().string(), ModeOf(entry.path()));
    };
    auto add = [&](std::vector<std::string> masks) {
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, archive, work / "src", std::move(masks));
        zip.TempDir = (work / "tmp").string();
        zip.OnFileProgress = [&](TBaseArchiver &sender, const std::string &, double, TZipProcessOperation,
                                 TZipProgressPhase, bool &) { look(sender); };
        AddFolder(zip);
    };
    add({"*.*"}); // created: its journal is there while it is written
    EXPECT_EQ(ModeOf(archive), 0600u);
    WriteFileBytes(work / "src" / "a.txt", TextBytes(900000, 3));
    add({"a.txt"}); // the first entry replaced: a saved tail and a journal
    EXPECT_EQ(ModeOf(archive), 0600u);
    bool sawJournal = false, sawTail = false;
    for (const auto &[name, mode] : seen) {
        EXPECT_EQ(mode, 0600u) << name;
        sawJournal = sawJournal || name == "copia.zip.journal";
        sawTail = sawTail || name.rfind("FC", 0) == 0;
    }
    EXPECT_TRUE(sawJournal);
    EXPECT_TRUE(sawTail);

    // The owner chose to let the group read: extending keeps that.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileBytes(work / "src" / "c.txt", "novo");
    add({"c.txt"});
    EXPECT_EQ(ModeOf(archive), 0640u);
}

#ifdef TARVO_EXE
TEST_F(UsualUmask, CompactarWritesArchivesForTheOwnerAlone) {
    TempDir work;
    fs::create_directories(work / "Dados");
    WriteFileBytes(work / "Dados" / "a.txt", "conteúdo");
    const auto r =
        tarvo::testing::RunProgram({TARVO_EXE, "--compactar", (work / "saida.zip").string(), (work / "Dados").string()},
                                   work.path(), std::chrono::seconds(120), {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ModeOf(work / "saida.zip"), 0600u);
}
#endif

} // namespace
