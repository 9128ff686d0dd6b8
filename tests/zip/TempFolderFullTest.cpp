// When there is no room for the saved copy of an archive's end (kept beside the archive), the error names the
// copy and its folder, and the archive is left exactly as it was with nothing else beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/TempDir.h"
#include "zip/CommitJournal.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

// Files may not grow past `limit` bytes while it lives (the process's file size limit; writes past it fail as
// on a full disk instead of ending the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit smaller = previous_;
        smaller.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &smaller);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    sighandler_t previousHandler_;
};

TEST(TempFolderFull, TheErrorNamesTheFolderAndTheArchiveIsUntouched) {
    TempDir work;
    fs::create_directories(work / "src");
    fs::create_directories(work / "temporaria");
    WriteFileBytes(work / "src" / "a.txt", TextBytes(5000, 1));
    WriteFileBytes(work / "src" / "b.bin", NoiseBytes(600000, 2));
    const fs::path archive = work / "copia.zip";
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, work / "src");
    zip.TempDir = (work / "temporaria").string();
    AddFolder(zip);
    const std::string before = ReadFileBytes(archive);

    WriteFileBytes(work / "src" / "a.txt", TextBytes(7000, 3)); // the first entry: the whole rest is saved
    zip.FileMasks = {"a.txt"};
    std::string message;
    {
        FileSizeLimit limit(100000);
        try {
            AddFolder(zip);
        } catch (const std::exception &e) {
            message = e.what();
        }
    }
    EXPECT_NE(message.find("cópia temporária na pasta \"" + work.path().string() + "\""), std::string::npos) << message;
    EXPECT_TRUE(ReadFileBytes(archive) == before);
    EXPECT_TRUE(fs::is_empty(work / "temporaria"));
    for (const auto &entry : fs::directory_iterator(work.path()))
        EXPECT_TRUE(entry.path() == archive || entry.is_directory()) << entry.path() << " is left";
    EXPECT_FALSE(HasPendingCommitJournal(archive));
}

} // namespace
