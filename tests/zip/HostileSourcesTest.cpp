// What the archiver meets where it expects files: FIFOs, sockets, devices, links that lead nowhere or in a loop,
// a link swapped in between the listing and the read, items gone mid-collection, files that grow or are
// rewritten while they are read. Nothing of it may hang a commit, slip in a file the collection did not see,
// be left out in silence, or pass a torn copy off as a good one. Races are made certain through the reading
// seams (SourceFile.h); every commit runs under a watchdog, so a hang fails the test instead of stalling it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/SpecialFiles.h"
#include "support/TempDir.h"
#include "tests/support/ArchiveFixture.h"
#include "zip/ArchiveCheck.h"
#include "zip/SourceFile.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

// Ends the test process (a failure) when the guarded work outlives `seconds`: a read that blocks on a FIFO
// or follows an endless file must not stall the suite.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

// The seams are process-wide: each test sets what it needs and leaves them empty.
struct SeamsGuard {
    SourceReadSeams &seams = TestSeams();
    ~SeamsGuard() { seams = SourceReadSeams{}; }
};

// Rewrites `file` in place (same size, same inode) with `bytes`, as an editor that saves over the file does.
void RewriteInPlace(const fs::path &file, const std::string &bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

class HostileSources : public ::testing::TestWithParam<unsigned> {
protected:
    TempDir tmp;
    fs::path src = tmp / "src";
    fs::path archive = tmp / "a.zip";
    TZipArchiver zip;
    SeamsGuard guard;
    std::map<std::string, std::string> failures; // path -> message
    std::vector<std::string> changed;

    void SetUp() override {
        fs::create_directories(src);
        ConfigureLikeTheRun(zip, archive, src);
        zip.Options.StorePath = TZipStorePathMode::spRelativePath;
        zip.CompressionThreads = GetParam();
        zip.OnProcessFileFailure = [&](TBaseArchiver &, const std::string &name, TZipProcessOperation, int nativeError,
                                       int, const std::string &message, TZipAction &action) {
            EXPECT_EQ(nativeError, 33) << name << ": " << message;
            failures[name] = message;
            action = TZipAction::faIgnore;
        };
        zip.OnSourceChanged = [&](TBaseArchiver &, const std::string &name, const std::string &) {
            changed.push_back(name);
        };
        WriteFileBytes(src / "a.txt", "conteúdo de a");
    }
    std::string P(const std::string &name) const { return (src / name).string(); }
    void Add() {
        Watchdog watchdog(120);
        AddFolder(zip);
    }
};

// Items a source folder may hold that are not files to read: each is named with its reason, the rest is stored.
TEST_P(HostileSources, ItemsThatAreNotFilesAreNamedAndLeftOut) {
    struct Case {
        const char *name;
        std::function<void(const fs::path &)> make;
        const char *reason;
    } cases[] = {
        {"fila", MakeFifo, "não é um arquivo comum (FIFO)"},
        {"tomada", MakeSocket, "não é um arquivo comum (socket)"},
        {"zeros", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); },
         "não é um arquivo comum (dispositivo de caracteres)"},
        {"quebrado.txt", [](const fs::path &p) { fs::create_symlink("nao-existe.txt", p); },
         "link simbólico que não leva a nenhum arquivo"},
        {"laco", MakeLinkLoop, "laço de links simbólicos"},
    };
    for (const Case &c : cases)
        c.make(src / c.name);
    Add();
    for (const Case &c : cases) {
        ASSERT_EQ(failures.count(P(c.name)), 1u) << c.name;
        EXPECT_NE(failures[P(c.name)].find(c.reason), std::string::npos) << failures[P(c.name)];
    }
    EXPECT_EQ(failures.size(), std::size(cases) + 1); // and the second link of the loop
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
    EXPECT_TRUE(UnzipTestPasses(archive));
}

// A mask that does not select an odd item does not name it: only what the backup asked for counts.
TEST_P(HostileSources, ItemsTheMasksDoNotSelectAreNotNamed) {
    MakeFifo(src / "fila");
    fs::create_symlink("nao-existe", src / "quebrado");
    ConfigureLikeTheRun(zip, archive, src, {"*.txt"});
    zip.Options.StorePath = TZipStorePathMode::spRelativePath;
    Add();
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
}

// A single-file selection that names a FIFO, or a dangling link, is refused at once rather than read.
TEST_P(HostileSources, ANamedFifoOrDanglingLinkIsRefused) {
    MakeFifo(src / "fila");
    fs::create_symlink("nao-existe", src / "quebrado");
    for (const char *name : {"fila", "quebrado"}) {
        zip.BaseDir.clear();
        zip.FileMasks = {P(name)};
        Add();
        EXPECT_EQ(failures.count(P(name)), 1u) << name;
    }
}

// Between the listing and the read the file is replaced: by a link to a file the collection never saw, or by a
// FIFO. Neither is read.
TEST_P(HostileSources, AFileSwappedAfterTheListingIsNotRead) {
    WriteFileBytes(tmp / "segredo.txt", "segredo de outro");
    WriteFileBytes(src / "b.txt", "conteúdo de b");
    WriteFileBytes(src / "c.txt", "conteúdo de c");
    guard.seams.beforeOpen = [&](const std::string &path) {
        if (path == P("b.txt") && !fs::is_symlink(path)) {
            fs::remove(path);
            fs::create_symlink(tmp / "segredo.txt", path);
        } else if (path == P("c.txt") && fs::is_regular_file(path)) {
            fs::remove(path);
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
    };
    Add();
    ASSERT_EQ(failures.count(P("b.txt")), 1u);
    EXPECT_NE(failures[P("b.txt")].find("foi trocado por outro arquivo depois de listado"), std::string::npos)
        << failures[P("b.txt")];
    ASSERT_EQ(failures.count(P("c.txt")), 1u);
    EXPECT_NE(failures[P("c.txt")].find("não é um arquivo comum"), std::string::npos) << failures[P("c.txt")];
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(ReadFileBytes(archive).find("segredo de outro"), std::string::npos);
}

// An item removed between its folder's listing and its look-up is named as gone.
TEST_P(HostileSources, AnItemGoneDuringTheCollectionIsNamed) {
    WriteFileBytes(src / "sai.txt", "vai sumir");
    guard.seams.afterListing = [&](const std::string &folder) {
        if (fs::equivalent(folder, src))
            fs::remove(src / "sai.txt");
    };
    Add();
    ASSERT_EQ(failures.count(P("sai.txt")), 1u);
    EXPECT_NE(failures[P("sai.txt")].find("sumiu depois de listado"), std::string::npos) << failures[P("sai.txt")];
    EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt"}));
}

// A file that grows at every read is read three times, each up to the size it had when that read began, and
// stored as last read, named as changed. The commit ends (it used to follow the file as long as it grew).
TEST_P(HostileSources, AGrowingFileIsStoredAtItsSizeWhenReadBeganAndNamedAsChanged) {
    const std::string start = TextBytes(3 * 1024 * 1024, 4);
    WriteFileBytes(src / "log.txt", start);
    std::vector<uint64_t> sizesAtOpen;
    guard.seams.beforeOpen = [&](const std::string &path) {
        if (path == P("log.txt"))
            sizesAtOpen.push_back(fs::file_size(path));
    };
    guard.seams.beforeRead = [&](const std::string &path, uint64_t) {
        if (path != P("log.txt"))
            return;
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        const std::string more(100000, 'm');
        ASSERT_EQ(::write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        ::close(fd);
    };
    Add();
    EXPECT_EQ(changed, (std::vector<std::string>{P("log.txt")}));
    ASSERT_EQ(sizesAtOpen.size(), static_cast<size_t>(kMaxSourceReads));
    EXPECT_TRUE(failures.empty());
    zip.Open();
    ASSERT_GE(zip.FindEntry("log.txt"), 0);
    EXPECT_EQ(zip.Item(zip.FindEntry("log.txt")).UncompressedSize(), sizesAtOpen.back());
    zip.Close();
    EXPECT_TRUE(UnzipTestPasses(archive));
    EXPECT_EQ(CheckArchiveFile(archive).problem, CheckProblem::None);
}

// A 64 MiB file rewritten in place (same size, next generation) while it is read. Rewritten during its first
// read only: the second read is whole, and the archive holds that one generation with nothing to report.
// Rewritten during every read: stored as last read and named as changed, never passed off as good.
TEST_P(HostileSources, AFileRewrittenDuringItsReadIsReadAgainOrNamedAsChanged) {
    const std::string base = TextBytes(64u << 20, 7);
    auto generation = [&](unsigned g) {
        std::string bytes = base;
        for (size_t i = 0; i < bytes.size(); i += 4096)
            bytes[i] = static_cast<char>('A' + g);
        return bytes;
    };
    for (const int rewrites : {1, kMaxSourceReads}) {
        SCOPED_TRACE(rewrites);
        fs::remove(archive);
        changed.clear();
        WriteFileBytes(src / "grande.bin", generation(0));
        unsigned next = 0;
        int reads = 0;
        guard.seams.beforeRead = [&](const std::string &path, uint64_t offset) {
            if (path != P("grande.bin"))
                return;
            if (offset == 0)
                ++reads;
            if (offset == 8u << 20 && reads <= rewrites)
                RewriteInPlace(path, generation(++next));
        };
        Add();
        EXPECT_EQ(reads, std::min(rewrites + 1, kMaxSourceReads));
        EXPECT_TRUE(failures.empty());
        EXPECT_TRUE(UnzipTestPasses(archive));
        if (rewrites < kMaxSourceReads) {
            EXPECT_TRUE(changed.empty());
            // Python compares every entry with the file on disk, which now holds the last generation.
            EXPECT_EQ(PythonReadBack(archive, src), (std::vector<std::string>{"a.txt", "grande.bin"}));
        } else {
            EXPECT_EQ(changed, (std::vector<std::string>{P("grande.bin")}));
        }
        guard.seams.beforeRead = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, HostileSources, ::testing::Values(0u, 1u),
                         [](const auto &info) { return info.param == 0 ? "Pipeline" : "CallerThread"; });

// The check opens what it is given only when it is a regular file of that name: a FIFO is refused at once (it
// used to wait for a writer for ever), a link is not followed.
TEST(HostileArchives, TheCheckRefusesAFifoAndALinkAtOnce) {
    TempDir tmp;
    MakeFifo(tmp / "fila.zip");
    WriteFileBytes(tmp / "outro.zip", "PK");
    fs::create_symlink(tmp / "outro.zip", tmp / "link.zip");
    Watchdog watchdog(60);
    for (const bool fromDisk : {true, false}) {
        const ArchiveCheckResult fifo = CheckArchiveFile(tmp / "fila.zip", fromDisk);
        EXPECT_EQ(fifo.problem, CheckProblem::CannotOpen);
        EXPECT_EQ(fifo.systemError, EINVAL);
        const ArchiveCheckResult link = CheckArchiveFile(tmp / "link.zip", fromDisk);
        EXPECT_EQ(link.problem, CheckProblem::CannotOpen);
        EXPECT_EQ(link.systemError, ELOOP);
    }
}

// The archive to write is a regular file as well: a FIFO in its place is refused without waiting.
TEST(HostileArchives, AFifoInTheArchivesPlaceIsRefused) {
    TempDir tmp;
    MakeFifo(tmp / "a.zip");
    TZipArchiver zip;
    zip.FileName = (tmp / "a.zip").string();
    Watchdog watchdog(60);
    EXPECT_ANY_THROW(zip.Open());
    EXPECT_FALSE(zip.Active());
}

} // namespace
