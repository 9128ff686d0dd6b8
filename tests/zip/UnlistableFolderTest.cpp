// A folder that cannot be listed (a path longer than the system allows, a folder without permission) is not
// skipped in silence: it goes through the failure event like a file that cannot be read, and the rest of the
// tree is still stored.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

// Makes `depth` nested folders named `part` below `top`, walking down by descriptor (the full path grows past
// what the system accepts), and puts a file at the bottom.
void MakeDeepTree(const fs::path &top, const std::string &part, int depth) {
    fs::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
        const int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "perdido.txt", O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x", 1), 1);
    ::close(file);
    ::close(fd);
}

TEST(UnlistableFolders, GoThroughTheFailureEventAndTheRestIsStored) {
    ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z"}));
    TempDir work;
    const fs::path src = work / "src";
    fs::create_directories(src);
    WriteFileBytes(src / "a.txt", TextBytes(4000, 1));
    WriteFileBytes(src / "z.txt", TextBytes(3000, 2));
    const std::string part(200, 'p');
    MakeDeepTree(src / "fundo", part, PATH_MAX / 200 + 2);
    std::vector<fs::path> unreadable;
    const bool root = ::geteuid() == 0; // the superuser lists any folder whatever its mode
    if (!root) {
        fs::create_directories(src / "fechada");
        WriteFileBytes(src / "fechada" / "segredo.txt", "s");
        fs::permissions(src / "fechada", fs::perms::none);
    }

    struct Failure {
        std::string name;
        int native;
        std::string message;
    };
    std::vector<Failure> failures;
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, work / "saida.zip", src, {"*.txt"}); // no folder entries: only files
    zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &name, TZipProcessOperation, int native, int,
                                   const std::string &message, TZipAction &action) {
        failures.push_back({name, native, message});
        action = TZipAction::faIgnore;
    };
    AddFolder(zip);
    if (!root)
        fs::permissions(src / "fechada", fs::perms::owner_all);
    tarvo::testing::RunProgram({"rm", "-rf", (src / "fundo").string()}); // paths too long for fs::remove_all

    ASSERT_EQ(failures.size(), root ? 1u : 2u);
    for (const Failure &f : failures) {
        EXPECT_EQ(f.native, 33) << f.name;
        EXPECT_NE(f.message.find(f.name), std::string::npos) << f.message;
    }
    const auto deep = std::find_if(failures.begin(), failures.end(),
                                   [&](const Failure &f) { return f.name.rfind((src / "fundo").string(), 0) == 0; });
    ASSERT_NE(deep, failures.end());
    EXPECT_GE(deep->name.size(), size_t(PATH_MAX));
    const std::string stored = src.string().substr(1);
    const ReaderVerdicts v =
        CheckWithReaders(work / "saida.zip", {{stored + "/a.txt", src / "a.txt"}, {stored + "/z.txt", src / "z.txt"}});
    EXPECT_TRUE(v.AllAccept()) << v.details;
}

TEST(UnlistableFolders, AnAbortLeavesTheArchiveAsItWas) {
    TempDir work;
    const fs::path src = work / "src";
    fs::create_directories(src);
    WriteFileBytes(src / "a.txt", "a");
    MakeDeepTree(src / "fundo", std::string(200, 'q'), PATH_MAX / 200 + 2);
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, work / "saida.zip", src, {"*.txt"});
    zip.OnProcessFileFailure = [](TBaseArchiver &, const std::string &, TZipProcessOperation, int, int,
                                  const std::string &, TZipAction &action) { action = TZipAction::faAbort; };
    AddFolder(zip);
    tarvo::testing::RunProgram({"rm", "-rf", (src / "fundo").string()});
    EXPECT_EQ(fs::file_size(work / "saida.zip"), 22u); // the empty archive of a new file
}

} // namespace
