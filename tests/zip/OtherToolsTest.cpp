// Archives written by other tools (Info-ZIP zip, 7-Zip, Python's zipfile, and damaged or unusual forms of them)
// are read, and adding to them keeps every existing entry intact for the real readers.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using namespace tarvo::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Runs a Python snippet with Debian's interpreter in `work`; argv[1] is the archive path.
void Python(const fs::path &work, const std::string &code, const fs::path &archive) {
    const fs::path script = work / "make.py";
    std::ofstream(script) << code;
    const auto r = RunProgram({"/usr/bin/python3", script.string(), archive.string()}, work);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

void Run(const fs::path &work, const std::vector<std::string> &argv) {
    const auto r = RunProgram(argv, work);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.out << r.err;
}

// The files the other tools pack, relative to the work folder: "dados/...".
void Sources(const fs::path &work, bool accented) {
    fs::create_directories(work / "dados" / "sub");
    WriteFileBytes(work / "dados" / "a.txt", std::string(3000, 'a') + "fim\n");
    WriteFileBytes(work / "dados" / "vazio.txt", "");
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += "linha " + std::to_string(i) + "\n";
    WriteFileBytes(work / "dados" / "sub" / "grande.txt", big);
    if (accented)
        WriteFileBytes(work / "dados" / "sub" / "Relatório.txt", "conteúdo");
}

// What an archive made of `Sources` holds, by the names the tools store (relative to the work folder).
Manifest SourceManifest(const fs::path &work, bool withFolders) {
    Manifest m;
    for (auto it = fs::recursive_directory_iterator(work / "dados"); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), work).string();
        if (it->is_directory()) {
            if (withFolders)
                m[name + "/"] = fs::path();
        } else {
            m[name] = it->path();
        }
    }
    if (withFolders)
        m["dados/"] = fs::path();
    return m;
}

const char *kPythonPlain = R"PY(
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk('dados'):
        for f in sorted(files):
            z.write(os.path.join(root, f))
)PY";

struct Case {
    const char *name;
    bool accented;    // the source holds a name outside ASCII
    bool withFolders; // the tool stores folder entries
    // Makes the archive `archive` of work/dados with the tool.
    std::function<void(const fs::path &work, const fs::path &archive)> make;
    bool allowUnzipWarning = false;
};

const Case kCases[] = {
    {"InfoZip", false, true,
     [](const fs::path &work, const fs::path &archive) {
         Run(work, {"zip", "-r", "-q", archive.string(), "dados"});
     }},
    {"SevenZip", true, true,
     [](const fs::path &work, const fs::path &archive) {
         Run(work, {"7z", "a", "-tzip", "-bd", "-bso0", archive.string(), "dados"});
     }},
    {"Python", true, false, [](const fs::path &work, const fs::path &archive) { Python(work, kPythonPlain, archive); }},
    {"PythonZip64", true, false,
     [](const fs::path &work, const fs::path &archive) {
         Python(work, R"PY(
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk('dados'):
        for f in sorted(files):
            p = os.path.join(root, f)
            with open(p, 'rb') as src, z.open(p, 'w', force_zip64=True) as dst:
                dst.write(src.read())
)PY",
                archive);
     }},
    {"DataDescriptor", true, false,
     [](const fs::path &work, const fs::path &archive) {
         // Written to a stream that cannot seek: sizes and CRC follow the data (flag bit 3).
         Python(work, R"PY(
import sys, zipfile, os
class Forward:
    def __init__(self, f): self.f = f; self.n = 0
    def write(self, b): self.n += len(b); return self.f.write(b)
    def tell(self): return self.n
    def flush(self): self.f.flush()
with open(sys.argv[1], 'wb') as out:
    with zipfile.ZipFile(Forward(out), 'w', zipfile.ZIP_DEFLATED) as z:
        for root, dirs, files in os.walk('dados'):
            for f in sorted(files):
                z.write(os.path.join(root, f))
with zipfile.ZipFile(sys.argv[1]) as z:
    assert all(i.flag_bits & 8 for i in z.infolist())
)PY",
                archive);
     }},
    {"Prefix", false, false,
     [](const fs::path &work, const fs::path &archive) {
         // Bytes before the first local header whose offsets were not adjusted (like a self-extractor stub).
         const fs::path plain = work / "plain.zip";
         Python(work, kPythonPlain, plain);
         WriteFileBytes(archive, std::string(1000, '#') + ReadFileBytes(plain));
     },
     true},
    {"CutEndRecord", true, false,
     [](const fs::path &work, const fs::path &archive) {
         // The end of central directory record is gone: the directory is rebuilt from the local headers.
         const fs::path plain = work / "plain.zip";
         Python(work, kPythonPlain, plain);
         const std::string bytes = ReadFileBytes(plain);
         WriteFileBytes(archive, bytes.substr(0, bytes.size() - 22));
     },
     true},
    {"ArchiveComment", true, false,
     [](const fs::path &work, const fs::path &archive) {
         Python(work, R"PY(
import sys, zipfile, os
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.comment = b'Arquivo de teste com coment\xe1rio'
    for root, dirs, files in os.walk('dados'):
        for f in sorted(files):
            z.write(os.path.join(root, f))
)PY",
                archive);
     }},
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class FromOtherTool : public ::testing::TestWithParam<Case> {};

TEST_P(FromOtherTool, IsReadAndKeepsItsEntriesWhenAddedTo) {
    ASSERT_TRUE(tarvo::testing::ProgramsPresent({"unzip", "7z", "zip"}));
    const Case &c = GetParam();
    TempDir work;
    Sources(work.path(), c.accented);
    const fs::path archive = work / "outro.zip";
    c.make(work.path(), archive);
    if (HasFatalFailure())
        return;
    Manifest expected = SourceManifest(work.path(), c.withFolders);

    {
        TZipArchiver zip;
        zip.FileName = archive.string();
        zip.Open();
        ASSERT_TRUE(zip.Active());
        EXPECT_EQ(zip.OpenMode(), TZipOpenMode::zoReadWrite);
        EXPECT_EQ(static_cast<size_t>(zip.Count()), expected.size());
        for (const auto &[name, source] : expected) {
            if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz./") == std::string::npos) {
                EXPECT_GE(zip.FindEntry(name), 0) << name;
            }
        }
        zip.Close();
    }

    // Add one new file as a backup run does.
    fs::create_directories(work / "novo");
    WriteFileBytes(work / "novo" / "acrescimo.txt", std::string(5000, 'n'));
    {
        TZipArchiver zip;
        zip.Zip64Mode = TZip64Mode::z64Auto;
        zip.FileName = archive.string();
        zip.Open();
        zip.BaseDir = (work / "novo").string();
        zip.FileMasks = {"*.*"};
        zip.Options.StorePath = TZipStorePathMode::spFullPath;
        zip.AddFromMasks();
        zip.Close();
    }
    expected[(work / "novo" / "acrescimo.txt").string().substr(1)] = work / "novo" / "acrescimo.txt";
    const ReaderVerdicts v = CheckWithReaders(archive, expected, c.allowUnzipWarning);
    EXPECT_TRUE(v.AllAccept()) << v.details;

    if (std::string(c.name) == "ArchiveComment") {
        const std::string bytes = ReadFileBytes(archive);
        EXPECT_TRUE(bytes.ends_with("Arquivo de teste com coment\xe1rio")) << "the archive comment is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(OtherTools, FromOtherTool, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
