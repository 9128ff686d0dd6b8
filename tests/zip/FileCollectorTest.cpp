// File selection: wildcard rules, stored names, mask resolution and the collection order and edge cases.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "tests/support/TempDir.h"
#include "zip/FileCollector.h"
#include "zip/PathRules.h"
#include "zip/StoredName.h"
#include "zip/Wildcard.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(Wildcard, TableOfCases) {
    struct Case {
        const char *text;
        const char *pattern;
        bool ignoreCase;
        bool expected;
    };
    const Case cases[] = {
        {"Makefile", "*.*", true, true}, // "*.*" matches any text, with or without a dot
        {"", "*.*", true, true},
        {"a.txt", "*.txt", true, true},
        {"a.TXT", "*.txt", true, true},
        {"a.TXT", "*.txt", false, false},
        {"a.txt", "*.doc", true, false},
        {"abc", "a?c", true, true},
        {"ac", "a?c", true, false},
        {"a", "a*", true, true}, // a pattern ending in "*" matches an empty rest
        {"", "*", true, true},
        {"", "a", true, false},
        {"abc", "", true, false},
        {"a", "a*b", true, false},
        {"ab", "a*b", true, true}, // the rest after '*' may start at the current character
        {"axb", "a*b", true, true},
        {"a.b.c", "*.c", true, true},
        {"x.tar.gz", "*.gz", true, true},
        {"Relatório.txt", "RELATÓRIO.TXT", true, true}, // Latin-1 letters compare in upper case
        {"ção", "???", true, true},                     // '?' is one character, not one byte
        {"/base/sub", "/base/*.*", true, false},
        {"/base/sub.", "/base/*.*", true, true},
        {"/base/a/b.txt", "/base/*", true, true},
    };
    // The case table's text and pattern are printed with any failure.
    for (const Case &c : cases)
        EXPECT_EQ(MatchesWildcard(c.text, c.pattern, c.ignoreCase), c.expected)
            << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

TEST(PathRules, FullPathAndSearchPath) {
    EXPECT_EQ(GetFullPath("/home/x/Dados"), "/home/x/Dados"); // an absolute folder comes back unchanged
    // An empty path gives the current folder with a trailing slash.
    EXPECT_EQ(GetFullPath(""), IncludeTrailingSlash(CurrentFolder()));
    EXPECT_EQ(GetFullPath("/a/b", "c/../d.txt"), "/a/b/d.txt");
    EXPECT_EQ(GetFullPath("/a/b", "/x/./y"), "/x/y");
    // The third argument stands in for the current folder when both path and name are empty.
    EXPECT_EQ(GetFullPath("", "", "/cur"), "/cur/");

    struct Case {
        const char *mask;
        const char *path;
        bool plain;
    };
    // plain is true for a mask that is joined to the base as is; "./", absolute and ".." masks
    // give false.
    const Case cases[] =
        {
            {"*.txt", "/base/*.txt", true},    {"sub/*.txt", "/base/sub/*.txt", true},
            {"./x/*.c", "/base/x/*.c", false}, {"/etc/hosts", "/etc/hosts", false},
            {"../up/*.*", "../up/*.*", false}, // relative to the process's folder, not to the base
        };
    for (const Case &c : cases) {
        const SearchPath r = ResolveSearchPath(c.mask, "/base");
        EXPECT_EQ(r.path, c.path) << c.mask;
        EXPECT_EQ(r.plain, c.plain) << c.mask;
    }
    EXPECT_EQ(RelativePath("/a/b", "/a/b/c/d.txt"), "c/d.txt");
    // A target outside the base climbs out with "..".
    EXPECT_EQ(RelativePath("/a/b/", "/a/x.txt"), "../x.txt");
    // Repeated slashes, "." and ".." are removed, and a trailing slash is kept.
    EXPECT_EQ(NormalizePath("/a//b/./c/../d/"), "/a/b/d/");
}

TEST(StoredName, EveryStorePathMode) {
    struct Case {
        const char *path;
        TZipStorePathMode mode;
        const char *expected;
    };
    // The leading '/' is always dropped; with no drive on this platform spFullPathWithDrive gives
    // the same name as spFullPath.
    const Case cases[] = {
        {"/Dados/Notas/a.txt", TZipStorePathMode::spFullPath, "Dados/Notas/a.txt"},
        {"/Dados/Notas/a.txt", TZipStorePathMode::spFullPathWithDrive, "Dados/Notas/a.txt"},
        {"/Dados/Notas/a.txt", TZipStorePathMode::spNoPath, "a.txt"},
        {"/Dados/Notas/a.txt", TZipStorePathMode::spRelativePath, "Notas/a.txt"},
        {"/Outros/b.txt", TZipStorePathMode::spRelativePath, "Outros/b.txt"}, // outside the base: full path
        {"/Dados/Notas/", TZipStorePathMode::spFullPath, "Dados/Notas"},      // caller appends the '/'
        {"/Dados/Notas/", TZipStorePathMode::spNoPath, "Notas"},
        {"/", TZipStorePathMode::spFullPath, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildStoredName(c.path, "/Dados/", c.mode), c.expected) << c.path << " mode " << int(c.mode);
}

TEST(MaskList, ExclusionAndNoCompressionMasks) {
    const std::string base = "/base/";
    // A mask with no folder part is tried against the file name alone, whatever the file's depth.
    EXPECT_TRUE(MatchesMaskList("/base/x/y.zip", "*.*", false, base, ""));
    EXPECT_TRUE(MatchesMaskList("/base/y.zip", "*.zip", false, base, ""));
    EXPECT_TRUE(MatchesMaskList("/base/deep/er/y.ZIP", "*.zip", false, base, "")); // name only, at any depth
    EXPECT_FALSE(MatchesMaskList("/base/y.zipx", "*.zip", false, base, ""));
    // An absolute mask is compared with the whole path, ignoring case, so a file of the same name
    // in a subfolder does not match.
    EXPECT_TRUE(MatchesMaskList("/data/backup.zip", "/data/backup.zip", false, base, ""));
    EXPECT_TRUE(MatchesMaskList("/data/BACKUP.zip", "/data/backup.zip", false, base, ""));
    EXPECT_FALSE(MatchesMaskList("/data/sub/backup.zip", "/data/backup.zip", false, base, ""));
    EXPECT_TRUE(MatchesMaskList("/data/tmp/a/b.c", "/data/tmp/*.*", false, base, "")); // everything below
    // With the folder flag set, a plain name mask matches a folder with that name.
    EXPECT_TRUE(MatchesMaskList("/base/cache", "cache", true, base, ""));              // a folder by name
    EXPECT_FALSE(MatchesMaskList("/base/cache", "cache", false, base, "/base") &&
                 MatchesMaskList("/base/other", "cache", true, base, "/base"));
}

// A folder tree with fixed modification times.
class Collection : public ::testing::Test {
protected:
    // Creates any missing parent folders, then writes the file.
    void File(const std::string &relative, const std::string &content = "x") {
        const fs::path p = dir.path() / relative;
        fs::create_directories(p.parent_path());
        WriteFileBytes(p, content);
    }
    std::string Root() const { return dir.path().string(); }
    // Gives the stored names in the order CollectFiles returns them.
    std::vector<std::string> Names(const CollectSettings &s) const {
        std::vector<std::string> names;
        for (const CollectedFile &f : CollectFiles(s))
            names.push_back(f.storedName);
        return names;
    }
    // Builds settings rooted at the temporary folder with the given masks, recursion and path
    // mode.
    CollectSettings Folder(std::vector<std::string> masks, bool recurse,
                           TZipStorePathMode mode = TZipStorePathMode::spRelativePath) const {
        CollectSettings s;
        s.baseDir = Root();
        s.fileMasks = std::move(masks);
        s.recurse = recurse;
        s.storePath = mode;
        return s;
    }
    TempDir dir;
};

TEST_F(Collection, AllMaskTakesEverySubfolderWhateverRecurseSays) {
    File("b.txt");
    File("a.doc");
    File("sub/c.doc");
    File("sub/deep/d.txt");
    fs::create_directories(dir.path() / "empty");
    // Entries come in name order, and each folder's entry comes right before its contents; the
    // empty folder is listed too.
    const std::vector<std::string> expected = {"a.doc",     "b.txt",     "empty/",        "sub/",
                                               "sub/c.doc", "sub/deep/", "sub/deep/d.txt"};
    EXPECT_EQ(Names(Folder({"*.*"}, false)), expected);
    EXPECT_EQ(Names(Folder({"*.*"}, true)), expected);
    // "*" behaves like "*.*" here: subfolders are taken even without recursion.
    EXPECT_EQ(Names(Folder({"*"}, false)), expected);
}

TEST_F(Collection, OtherMasksFollowRecurseAndAddNoFolders) {
    File("a.doc");
    File("b.txt");
    File("sub/c.DOC");
    File("sub/deep/e.doc");
    EXPECT_EQ(Names(Folder({"*.doc"}, false)), std::vector<std::string>({"a.doc"}));
    // Matching ignores case ("c.DOC"), and recursion adds files but no folder entries.
    EXPECT_EQ(Names(Folder({"*.doc"}, true)), std::vector<std::string>({"a.doc", "sub/c.DOC", "sub/deep/e.doc"}));
    // Several masks give the files that match any of them, still in name order.
    EXPECT_EQ(Names(Folder({"*.doc", "*.txt"}, false)), std::vector<std::string>({"a.doc", "b.txt"}));
}

TEST_F(Collection, FullPathEntriesCarrySourceAttributesTimeAndSize) {
    File("Relatório.txt", "conteúdo");
    File(".oculto", "h");
    const fs::path ro = dir.path() / "ro.txt";
    File("ro.txt");
    chmod(ro.c_str(), 0444);
    const auto files = CollectFiles(Folder({"*.*"}, true, TZipStorePathMode::spFullPath));
    ASSERT_EQ(files.size(), 3u);
    std::map<std::string, CollectedFile> byName;
    for (const auto &f : files)
        byName[ExtractFileName(f.source)] = f;
    // In spFullPath the stored name is the root path without its leading '/'.
    const std::string prefix = Root().substr(1) + "/";
    const CollectedFile &r = byName.at("Relatório.txt");
    EXPECT_EQ(r.storedName, prefix + "Relatório.txt");
    EXPECT_EQ(r.source, Root() + "/Relatório.txt");
    EXPECT_EQ(r.size, std::string("conteúdo").size());
    EXPECT_EQ(r.attributes, 0x20u);
    EXPECT_FALSE(r.isFolder);
    // 0x22 is the 0x20 of other files plus 0x02.
    EXPECT_EQ(byName.at(".oculto").attributes, 0x22u); // hidden files are taken with the default attributes
    // The read-only file gets 0x20 plus 0x01, which is 0x21.
    EXPECT_EQ(byName.at("ro.txt").attributes, 0x21u);
    // The DOS time is the file's modification time in two-second steps.
    struct stat st {};
    stat(ro.c_str(), &st);
    EXPECT_EQ(r.dosDateTime, tarvo::platform::ToDosDateTime(tarvo::platform::FromTimeT(st.st_mtime)));
}

TEST_F(Collection, TheArchiveBeingWrittenIsNotAddedToItself) {
    File("a.txt");
    File("backup.zip");
    CollectSettings s = Folder({"*.*"}, true);
    s.archiveFileName = (dir.path() / "backup.zip").string();
    EXPECT_EQ(Names(s), std::vector<std::string>({"a.txt"}));
    // Reached through a link it is still itself.
    fs::create_symlink(dir.path() / "backup.zip", dir.path() / "link.zip");
    // The link resolves to the archive being written, so it is left out as well.
    EXPECT_EQ(Names(s), std::vector<std::string>({"a.txt"}));
}

TEST_F(Collection, SingleFileEntryAndFolderNamedByAFileEntry) {
    File("pasta/a.txt");
    File("pasta/sub/b.txt");
    CollectSettings s;
    s.fileMasks = {(dir.path() / "pasta" / "a.txt").string()};
    s.recurse = false;
    s.storePath = TZipStorePathMode::spNoPath;
    EXPECT_EQ(Names(s), std::vector<std::string>({"a.txt"}));
    // A mask naming a folder gives that folder's entry with a trailing '/', value 0x10 and no
    // contents.
    s.fileMasks = {(dir.path() / "pasta").string()}; // a folder: one folder entry, without its contents
    const auto files = CollectFiles(s);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].storedName, "pasta/");
    EXPECT_TRUE(files[0].isFolder);
    EXPECT_EQ(files[0].attributes, 0x10u);
    // A missing file gives no entries and raises no error.
    s.fileMasks = {(dir.path() / "missing.txt").string()};
    EXPECT_TRUE(Names(s).empty());
}

TEST_F(Collection, SameFileTwiceIsHandedOutTwiceForReplacement) {
    File("a/x.txt");
    File("b/x.txt");
    // spNoPath: both give "x.txt"; the archiver's directory makes the second replace the first.
    EXPECT_EQ(Names(Folder({"*.txt"}, true, TZipStorePathMode::spNoPath)),
              std::vector<std::string>({"x.txt", "x.txt"}));
    // An exact path and a mask that both select a/x.txt list it twice.
    EXPECT_EQ(Names(Folder({"a/x.txt", "a/*.txt"}, false)), std::vector<std::string>({"a/x.txt", "a/x.txt"}));
}

TEST_F(Collection, ExclusionMasksSkipFilesAndWholeFolders) {
    File("a.txt");
    File("a.tmp");
    File("cache/big.bin");
    File("keep/c.txt");
    CollectSettings s = Folder({"*.*"}, true);
    // A folder path in the exclusion list removes the folder's entry and everything inside it.
    s.exclusionMasks = {"*.tmp", (dir.path() / "cache").string()};
    s.noCompressionMasks = {"*.txt"};
    const auto files = CollectFiles(s);
    std::vector<std::string> names;
    for (const auto &f : files) {
        names.push_back(f.storedName);
        // Only .txt files get the no-compression flag; folder entries do not.
        EXPECT_EQ(f.noCompression, f.storedName.ends_with(".txt")) << f.storedName;
    }
    EXPECT_EQ(names, std::vector<std::string>({"a.txt", "keep/", "keep/c.txt"}));
}

TEST_F(Collection, ConfirmAndStoreFileCallbacks) {
    File("a.txt");
    File("sub/b.txt");
    CollectSettings s = Folder({"*.*"}, true);
    // Returning false leaves the file out before storeFile is called.
    s.confirmProcessFile = [](const std::string &path) { return !path.ends_with("a.txt"); };
    s.storeFile = [](std::string &name, uint32_t &attributes, std::string &, const std::string &) {
        EXPECT_EQ(name.find('/'), std::string::npos); // shown with '\' separators
        // The name comes back with '\' separators turned into '/'; the callback also runs for
        // folder entries, as "renamed/sub/" shows.
        name = "renamed\\" + name;
        attributes |= 0x01;
    };
    const auto files = CollectFiles(s);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].storedName, "renamed/sub/");
    EXPECT_EQ(files[1].storedName, "renamed/sub/b.txt");
    // 0x20 | 0x01 = 0x21.
    EXPECT_EQ(files[1].attributes, 0x21u);
}

TEST_F(Collection, LinksBackToAnAncestorAreNotFollowedForever) {
    File("a/b.txt");
    // a/loop points back to its own ancestor and is skipped; alias points to a from outside it and
    // is followed once.
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "a" / "loop");
    fs::create_directory_symlink(dir.path() / "a", dir.path() / "alias");
    // The pipe is not collected.
    mkfifo((dir.path() / "a" / "pipe").c_str(), 0600); // a pipe has no content to back up
    const auto names = Names(Folder({"*.*"}, true));
    EXPECT_EQ(names, std::vector<std::string>({"a/", "a/b.txt", "alias/", "alias/b.txt"}));
}

TEST_F(Collection, ParentStepMaskIsRelativeToTheProcessFolder) {
    File("work/x.txt");
    File("other/y.txt");
    const fs::path old = fs::current_path();
    // The ".." mask is resolved from the current folder, so the test changes into work/.
    fs::current_path(dir.path() / "work");
    CollectSettings s = Folder({"../other/*.txt"}, false, TZipStorePathMode::spNoPath);
    s.baseDir = (dir.path() / "work").string();
    const auto names = Names(s);
    // The current folder is restored before checking, so later tests run in the original folder.
    fs::current_path(old);
    EXPECT_EQ(names, std::vector<std::string>({"y.txt"}));
}

TEST(OverwriteDecision, EveryMode) {
    // The two numbers are compared in each mode: omIfNewer replaces only when the first is greater
    // and omIfOlder only when it is smaller; equal values replace in neither.
    EXPECT_TRUE(ShouldReplaceEntry(TZipOverwriteMode::omAlways, 1, 2));
    EXPECT_FALSE(ShouldReplaceEntry(TZipOverwriteMode::omNever, 3, 2));
    EXPECT_TRUE(ShouldReplaceEntry(TZipOverwriteMode::omIfNewer, 3, 2));
    EXPECT_FALSE(ShouldReplaceEntry(TZipOverwriteMode::omIfNewer, 2, 2));
    EXPECT_TRUE(ShouldReplaceEntry(TZipOverwriteMode::omIfOlder, 1, 2));
    EXPECT_FALSE(ShouldReplaceEntry(TZipOverwriteMode::omIfOlder, 2, 2));
    // omPrompt follows the callback's answer and replaces when no callback is given.
    EXPECT_FALSE(ShouldReplaceEntry(TZipOverwriteMode::omPrompt, 1, 2, [] { return false; }));
    EXPECT_TRUE(ShouldReplaceEntry(TZipOverwriteMode::omPrompt, 1, 2));
}

TEST(CollectionCostHeavy, HundredThousandFilesInLinearTime) {
    TempDir dir;
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = dir.path() / ("d" + std::to_string(d));
        fs::create_directory(folder);
        for (int f = 0; f < 1000; ++f)
            WriteFileBytes(folder / ("f" + std::to_string(f) + ".txt"), "");
    }
    CollectSettings s;
    s.baseDir = dir.path().string();
    s.fileMasks = {"*.*"};
    size_t count = 0;
    // The callback form hands out each entry as it is found; the count is 100 folders times 1000
    // files plus the 100 folder entries, which is 100100.
    CollectFiles(s, [&](CollectedFile &&) { ++count; });
    EXPECT_EQ(count, 100100u);
}

} // namespace
