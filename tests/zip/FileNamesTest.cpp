// File names the archive must keep apart and give back exactly: names that are not UTF-8 (stored as their own
// bytes), names the OEM code page cannot hold (UTF-8 with flag bit 11, for all three readers), and names with a
// backslash (a stand-in that no reader splits, with a suffix when a real file already has that name). Every
// name stays the same from one run to the next, so extending an archive replaces entries instead of adding
// them again.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;

namespace {

const std::string kStandIn = "\xEF\xBC\xBC"; // U+FF3C, the stand-in for a backslash

TEST(FileNames, EveryNameStaysDistinctExactAndStableAcrossRuns) {
    ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z"}));
    TempDir work;
    const fs::path src = work / "src";
    fs::create_directories(src / "a");
    const std::string root = src.string().substr(1) + "/";
    // File on disk -> the name it must have in the archive (relative to the folder).
    const std::map<std::string, std::string> files = {
        {"caf\xE9.txt", "caf\xE9.txt"}, // Latin-1 é: not UTF-8
        {"caf\xE8.txt", "caf\xE8.txt"}, // Latin-1 è: once the same "caf?.txt" as the one above
        {"日本.txt", "日本.txt"},       // outside the OEM code page, same length as the next
        {"中国.txt", "中国.txt"},
        {"€uro e 😀.txt", "€uro e 😀.txt"},                         // € and an emoji
        {"Relatório.txt", "Relatório.txt"},                       // held by the OEM code page
        {"a\\b.txt", "a" + kStandIn + "b.txt"},                   // a backslash: never a folder separator
        {"a" + kStandIn + "b.txt", "a" + kStandIn + "b (2).txt"}, // a real file with the stand-in's name
        {"a/b.txt", "a/b.txt"},                                   // the file the backslash name once collided with
    };
    Manifest expected;
    int n = 0;
    for (const auto &[disk, stored] : files) {
        WriteFileBytes(src / disk, "conteúdo " + std::to_string(++n) + " " + disk);
        expected[root + stored] = src / disk;
    }
    expected[root + "a/"] = fs::path();

    std::vector<std::string> notices;
    auto add = [&] {
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, work / "nomes.zip", src);
        zip.OnNotice = [&](TBaseArchiver &, const std::string &, const std::string &message) {
            notices.push_back(message);
        };
        AddFolder(zip);
    };
    add();
    const ReaderVerdicts v = CheckWithReaders(work / "nomes.zip", expected);
    EXPECT_TRUE(v.AllAccept()) << v.details;
    // The user can tell which file went under which name.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("a" + kStandIn + "b.txt"), std::string::npos) << notices[0];
    EXPECT_NE(notices[1].find("a" + kStandIn + "b (2).txt"), std::string::npos) << notices[1];

    // A second run over the same folder replaces every entry: the names read back are the names collected.
    add();
    TZipArchiver zip;
    zip.FileName = (work / "nomes.zip").string();
    zip.Open();
    std::set<std::string> names;
    for (int i = 0; i < zip.Count(); ++i)
        names.insert(zip.Item(i).name);
    zip.Close();
    std::set<std::string> wanted;
    for (const auto &entry : expected)
        wanted.insert(entry.first);
    EXPECT_EQ(names, wanted);
    const ReaderVerdicts again = CheckWithReaders(work / "nomes.zip", expected);
    EXPECT_TRUE(again.AllAccept()) << again.details;

    // unzip on Linux restores the very same names, and 7-Zip lists the Unicode ones as they are.
    const fs::path out = work / "restaurado";
    const auto r = RunProgram({"unzip", "-q", (work / "nomes.zip").string(), "-d", out.string()}, {},
                              std::chrono::seconds(60), {"LC_ALL=C.UTF-8"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const auto &[stored, source] : expected) {
        // A name the OEM code page holds stays in it, as the archive format asks; unzip turns it into Latin-1.
        if (!source.empty() && stored.find("Relatório") == std::string::npos) {
            EXPECT_EQ(ReadFileBytes(out / stored), ReadFileBytes(source)) << stored;
        }
    }
    const auto list = RunProgram({"7z", "l", "-ba", "-slt", (work / "nomes.zip").string()}, {},
                                 std::chrono::seconds(60), {"LC_ALL=C.UTF-8"});
    for (const char *name : {"日本.txt", "中国.txt", "€uro e 😀.txt"})
        EXPECT_NE(list.out.find("Path = " + root + name), std::string::npos) << name << "\n" << list.out;
}

} // namespace
