// Every archive the archiver writes is read without complaint by unzip, 7-Zip and Python's zipfile, and holds
// exactly the bytes of its sources.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

void Put(const fs::path &file, const std::string &bytes) {
    fs::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
}

// The archiver as the backup run sets it up for a folder entry, `tune` changing one setting of it.
void AddFolder(const fs::path &archive, const fs::path &folder, std::vector<std::string> masks = {"*.*"},
               const std::function<void(TZipArchiver &)> &tune = {}) {
    TZipArchiver zip;
    ConfigureLikeTheRun(zip, archive, folder, std::move(masks));
    if (tune)
        tune(zip);
    tarvo::zip::testing::AddFolder(zip);
}

// A tree with the shapes that matter: empty files and folders, accented names, a file of several blocks, one
// that does not compress, a hidden file.
void MixedTree(const fs::path &root) {
    fs::create_directories(root / "vazia");
    fs::create_directories(root / "Ação" / "Sub");
    Put(root / "zero.txt", "");
    Put(root / "Ação" / "Sub" / "zero2.dat", "");
    Put(root / "Relatório.txt", TextBytes(5000, 1));
    Put(root / "Ação" / "Posição São Tomé.csv", TextBytes(70000, 2));
    Put(root / "grande.log", TextBytes(1300000, 3)); // three blocks of 512 KiB
    Put(root / "ruido.bin", NoiseBytes(700000, 4));
    Put(root / ".oculto", "h");
}

struct Case {
    const char *name;
    // Builds the archive from sources it makes under `work`, and fills what the archive must hold.
    std::function<void(const fs::path &work, const fs::path &archive, Manifest &expected)> build;
    bool allowUnzipWarning = false;
};

const Case kCases[] = {
    {"EmptyArchive",
     [](const fs::path &, const fs::path &archive, Manifest &) {
         TZipArchiver zip;
         zip.FileName = archive.string();
         zip.Open(TZipOpenMode::zoCreate);
         zip.Close();
         EXPECT_EQ(fs::file_size(archive), 22u);
     }},
    {"EmptyFilesFoldersAccentsBlocks",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         MixedTree(work / "src");
         AddFolder(archive, work / "src");
         AddTreeFullPaths(m, work / "src");
         // The folder named by BaseDir is not an entry of its own; its parents are not either.
     }},
    {"Zip64Always",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         MixedTree(work / "src");
         AddFolder(archive, work / "src", {"*.*"}, [](TZipArchiver &z) { z.Zip64Mode = TZip64Mode::z64Always; });
         AddTreeFullPaths(m, work / "src");
     }},
    {"StoredWithoutCompression",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         MixedTree(work / "src");
         AddFolder(archive, work / "src", {"*.*"}, [](TZipArchiver &z) { z.SetCompressionMode(0); });
         AddTreeFullPaths(m, work / "src");
     }},
    {"ExtendedBySecondAdd",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         MixedTree(work / "a");
         Put(work / "b" / "novo.txt", TextBytes(3000, 9));
         fs::create_directories(work / "b" / "pasta");
         AddFolder(archive, work / "a");
         AddFolder(archive, work / "b");
         AddTreeFullPaths(m, work / "a");
         AddTreeFullPaths(m, work / "b");
     }},
    {"ReplacedEntryWithSavedTail",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         const fs::path src = work / "src";
         Put(src / "a1.txt", TextBytes(200000, 1));
         Put(src / "a2.txt", TextBytes(300000, 2));
         Put(src / "a3.bin", NoiseBytes(100000, 3));
         AddFolder(archive, src);
         // The first entry changes size: everything after it comes from the saved tail.
         Put(src / "a1.txt", TextBytes(90000, 11));
         AddFolder(archive, src, {"a1.txt"});
         AddTreeFullPaths(m, src);
     }},
    {"NamesDifferingOnlyInCase",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         // Two files of one folder on Linux: both must be in the backup, each with its own bytes.
         const fs::path src = work / "src";
         Put(src / "xt_mark.h", TextBytes(5000, 21));
         Put(src / "xt_MARK.h", TextBytes(7000, 22));
         AddFolder(archive, src);
         AddFolder(archive, src); // adding again replaces each entry by its exact name only
         AddTreeFullPaths(m, src);
         ASSERT_EQ(m.size(), 2u);
     }},
    {"Heavy70000Entries",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         const fs::path src = work / "src";
         for (int d = 0; d < 70; ++d) {
             const fs::path folder = src / ("d" + std::to_string(d));
             fs::create_directories(folder);
             for (int f = 0; f < 1000; ++f)
                 Put(folder / ("f" + std::to_string(f)), f % 10 ? std::to_string(f) : std::string());
         }
         AddFolder(archive, src);
         AddTreeFullPaths(m, src);
         ASSERT_GT(m.size(), 65535u);
     }},
    {"HeavyFileOver4GiB",
     [](const fs::path &work, const fs::path &archive, Manifest &m) {
         const fs::path src = work / "src";
         fs::create_directories(src);
         WriteSparseFile(src / "imenso.img", (uint64_t(4) << 30) + 4096 + 17, TextBytes(100000, 5));
         Put(src / "depois.txt", TextBytes(1000, 6)); // an entry whose offset needs no Zip64
         AddFolder(archive, src);
         AddTreeFullPaths(m, src);
     }},
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class Written : public ::testing::TestWithParam<Case> {};

TEST_P(Written, ReadersAcceptAndContentMatches) {
    ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z"}));
    TempDir work;
    const fs::path archive = work / "saída.zip";
    Manifest expected;
    GetParam().build(work.path(), archive, expected);
    if (::testing::Test::HasFatalFailure())
        return;
    const ReaderVerdicts v = CheckWithReaders(archive, expected, GetParam().allowUnzipWarning);
    EXPECT_TRUE(v.AllAccept()) << v.details;
}

INSTANTIATE_TEST_SUITE_P(RealReaders, Written, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
