// A journal beside an archive is acted on only when it is this program's own for that archive and this user.
// Any other (forged, written with another user's key, naming a file elsewhere or through a link, brought from
// another archive or folder, not a regular file) is left as it is and named in the log, and nothing it names
// is read, copied or removed; opening the archive refuses to go on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

struct Scene {
    TempDir work;
    ScopedEnv config{"XDG_CONFIG_HOME", (work / "config").string()};
    fs::path folder = work / "destino";
    fs::path archive = folder / "20240101000000_dados.zip";
    fs::path elsewhere = work / "fora";
    fs::path victim = elsewhere / "segredo.txt";

    Scene() {
        fs::create_directories(folder);
        fs::create_directories(elsewhere);
        WriteFileBytes(archive, TextBytes(4000, 1));
        WriteFileBytes(victim, TextBytes(3000, 2));
    }
    uint64_t ArchiveSize() const { return fs::file_size(archive); }
    // A journal of this program for `of`: with `newArchive` it would remove `of`; otherwise it would put the
    // bytes from `writeStart` back from the tail `tailName`.
    void Journal(const fs::path &of, bool newArchive, uint64_t oldSize = 0, uint64_t writeStart = 0,
                 const std::string &tailName = {}) {
        TCommitJournal j;
        j.newArchive = newArchive;
        j.oldSize = oldSize;
        j.writeStart = writeStart;
        j.tailName = tailName;
        WriteCommitJournal(of, j, nullptr, false).Release();
    }
    // Every file under the test's folders: type and bytes (a link: its target).
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const fs::path &root : {folder, elsewhere})
            for (const auto &entry : fs::directory_iterator(root)) {
                const fs::path p = entry.path();
                if (entry.is_symlink())
                    files[p.string()] = "link to " + fs::read_symlink(p).string();
                else if (entry.is_regular_file())
                    files[p.string()] = ReadFileBytes(p);
                else
                    files[p.string()] = "other";
            }
        return files;
    }
};

struct Case {
    const char *name;
    std::function<void(Scene &)> craft;
    const char *reason; // part of the log line's reason
};

const Case kCases[] = {
    {"forged: one byte of the journal changed",
     [](Scene &s) {
         s.Journal(s.archive, false, s.ArchiveSize() + 100, s.ArchiveSize() - 10, NewSavedTailName(s.archive));
         std::string bytes = ReadFileBytes(CommitJournalPath(s.archive));
         bytes[13] ^= 0x01; // the old size
         WriteFileBytes(CommitJournalPath(s.archive), bytes);
     },
     "autenticação não confere"},
    {"written with another user's key",
     [](Scene &s) {
         ScopedEnv other("XDG_CONFIG_HOME", (s.work / "outro-usuario").string());
         s.Journal(s.archive, true);
     },
     "autenticação não confere"},
    {"not a journal at all", [](Scene &s) { WriteFileBytes(CommitJournalPath(s.archive), std::string(500, 'x')); },
     "autenticação não confere"},
    {"naming a saved copy in another folder",
     [](Scene &s) { s.Journal(s.archive, false, s.ArchiveSize() + 3000, s.ArchiveSize(), "../fora/segredo.txt"); },
     "cita uma cópia que não é deste arquivo"},
    {"naming a saved copy that is a link to a file elsewhere",
     [](Scene &s) {
         const std::string tail = NewSavedTailName(s.archive);
         fs::create_symlink(s.victim, s.folder / tail);
         s.Journal(s.archive, false, s.ArchiveSize() + 3000 - 10, s.ArchiveSize() - 10, tail);
     },
     "link simbólico"},
    {"its archive replaced by a link to a file elsewhere",
     [](Scene &s) {
         s.Journal(s.archive, true);
         fs::remove(s.archive);
         fs::create_symlink(s.victim, s.archive);
     },
     "link simbólico"},
    {"its archive replaced by another file of the same name",
     [](Scene &s) {
         s.Journal(s.archive, false, s.ArchiveSize(), s.ArchiveSize()); // it would cut the archive there
         WriteFileBytes(s.folder / "outro", TextBytes(5000, 3));
         fs::rename(s.folder / "outro", s.archive);
     },
     "não é o mesmo"},
    {"the journal of another archive renamed beside this one",
     [](Scene &s) {
         const fs::path other = s.folder / "20240202000000_dados.zip";
         s.Journal(other, true);
         fs::rename(CommitJournalPath(other), CommitJournalPath(s.archive));
     },
     "registro de outro arquivo"},
    {"a journal of the same name copied from another folder",
     [](Scene &s) {
         s.Journal(s.elsewhere / s.archive.filename(), true);
         fs::copy_file(CommitJournalPath(s.elsewhere / s.archive.filename()), CommitJournalPath(s.archive));
         fs::remove(CommitJournalPath(s.elsewhere / s.archive.filename()));
     },
     "outro lugar"},
    {"a link to a journal in another folder",
     [](Scene &s) {
         s.Journal(s.elsewhere / s.archive.filename(), true);
         fs::create_symlink(CommitJournalPath(s.elsewhere / s.archive.filename()), CommitJournalPath(s.archive));
     },
     "link simbólico"},
    {"a FIFO in the journal's place",
     [](Scene &s) { ASSERT_EQ(::mkfifo(CommitJournalPath(s.archive).c_str(), 0600), 0); }, "não é um arquivo comum"},
};

TEST(ForeignJournal, IsLeftAsItIsNamedInTheLogAndNothingItNamesIsTouched) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.craft(s);
        const auto before = s.Snapshot();

        const std::vector<std::string> lines = RecoverCommitJournals(s.folder);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("recusado"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(CommitJournalPath(s.archive).string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];

        std::string why;
        EXPECT_EQ(RecoverCommitJournal(s.archive, &why), JournalRecovery::Refused);
        TZipArchiver zip;
        zip.FileName = s.archive.string();
        try {
            zip.Open();
            ADD_FAILURE() << "the archive was opened beside a foreign journal";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
        EXPECT_FALSE(zip.Active());
        EXPECT_TRUE(s.Snapshot() == before) << "a file changed, appeared or went";
    }
}

// The journal of this program for this archive, written by a process that is gone, is acted on; the same
// journal with the archive in its folder unchanged is the control case for the table above.
TEST(ForeignJournal, TheProgramsOwnAbandonedJournalIsRolledBack) {
    Scene s;
    const std::string before = ReadFileBytes(s.archive);
    TCommitJournal j;
    j.oldSize = before.size();
    j.writeStart = 100;
    j.tailName = NewSavedTailName(s.archive);
    WriteFileBytes(s.folder / j.tailName, before.substr(100));
    WriteCommitJournal(s.archive, j, nullptr, false).Release();
    WriteFileBytes(s.archive, before.substr(0, 100) + "partial new bytes"); // same file, cut and rewritten
    const std::vector<std::string> lines = RecoverCommitJournals(s.folder);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("desfeita"), std::string::npos) << lines[0];
    EXPECT_TRUE(ReadFileBytes(s.archive) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(s.folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(ReadFileBytes(s.victim) == TextBytes(3000, 2));
}

} // namespace
