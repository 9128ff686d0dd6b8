// End to end: `TarvoBackup --compactar ARQUIVO PASTA [MASCARA...]` writes what a job's folder entry writes, and
// the real readers accept it.
#include <gtest/gtest.h>

#include "tests/support/ArchiveFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipReaders.h"

#include <functional>

namespace fs = std::filesystem;
using namespace tarvo::testing;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

#ifdef TARVO_EXE
// The path of the program under test comes from the build as TARVO_EXE; without it the pointer is
// null and the assertion in SetUp stops every test before its body runs.
const char *kExe = TARVO_EXE;
#else
const char *kExe = nullptr;
#endif

class Compactar : public ::testing::Test {
protected:
    // Dados holds two files and a subfolder, and the subfolder's name and content include
    // non-ASCII characters, so the stored names are not plain ASCII.
    void SetUp() override {
        ASSERT_TRUE(kExe) << "the program is not part of this build";
        fs::create_directories(work / "Dados" / "Notas");
        WriteFileBytes(work / "Dados" / "a.txt", std::string(20000, 'a'));
        WriteFileBytes(work / "Dados" / "b.doc", "documento");
        WriteFileBytes(work / "Dados" / "Notas" / "Relatório.txt", "conteúdo");
    }
    tarvo::testing::ProgramResult Run(std::vector<std::string> args) {
        // The executable and the option go first, so each case lists only the arguments that
        // follow `--compactar`.
        args.insert(args.begin(), {kExe, "--compactar"});
        // The program runs with `work` as its current folder, so relative arguments such as
        // "saida.zip" and "Dados" resolve there; the offscreen Qt platform lets it start without a
        // display, and the limit is 120 seconds.
        return RunProgram(args, work.path(), std::chrono::seconds(120), {"QT_QPA_PLATFORM=offscreen"});
    }
    TempDir work;
};

TEST_F(Compactar, CreatesThenExtendsWithFullPaths) {
    const fs::path archive = work / "saida.zip";
    auto r = Run({"saida.zip", "Dados", "*.doc"}); // relative to the current folder
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    Manifest expected;
    // Stored names are the absolute path without its leading slash: "/tmp/w/Dados" becomes
    // "tmp/w/Dados", with "/b.doc" appended for the one file the mask matches.
    const std::string root = (work / "Dados").string().substr(1);
    expected[root + "/b.doc"] = work / "Dados" / "b.doc";
    // Only the python reader's verdict is checked after this first run; every reader is checked
    // after the second one.
    EXPECT_TRUE(CheckWithReaders(archive, expected).python);

    // Default mask: everything, subfolders as folder entries; b.doc is replaced, not duplicated.
    r = Run({archive.string(), (work / "Dados").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    expected.clear();
    // The manifest now lists every file and folder of Dados, so b.doc must appear exactly once.
    AddTreeFullPaths(expected, work / "Dados");
    const ReaderVerdicts v = CheckWithReaders(archive, expected);
    EXPECT_TRUE(v.AllAccept()) << v.details;
}

TEST_F(Compactar, ErrorsGoToStderrWithTheirExitCodes) {
    struct Case {
        std::vector<std::string> args;
        const char *inMessage;
        int exitCode;
    };
    // Usage errors end with 2, a refused or missing input with 1, and a mask that matches nothing
    // with 3; each message must also contain the given text.
    const Case cases[] = {
        {{}, "uso", 2},
        {{"x.zip"}, "uso", 2},
        {{"x.zip", "nao-existe"}, "nao-existe", 1},
        {{(work / "Dados" / "a.txt").string(), "Dados"}, "--compactar", 1},       // an existing file, no archive
        {{(work / "programa.bin").string(), "Dados"}, "Invalid archive file", 1}, // one that only holds "PK\3\4"
        {{"x.zip", "Dados", "*.nada"}, "nenhum arquivo encontrado", 3},           // nothing to store: no archive
    };
    // The "MZ" start, 3,000 filler bytes, the 4-byte local header signature and 26 more bytes make
    // one 30-byte fixed local header, followed by 5,000 bytes that are not an entry.
    const std::string programa =
        "MZ" + std::string(3000, 'x') + std::string("PK\3\4", 4) + std::string(26, '\1') + std::string(5000, 'y');
    WriteFileBytes(work / "programa.bin", programa);
    for (const Case &c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
    }
    // No failing case creates x.zip, including the mask that matches nothing.
    EXPECT_FALSE(fs::exists(work / "x.zip"));
    // Files passed where the archive belongs must come back byte for byte unchanged.
    EXPECT_EQ(tarvo::testing::ReadFileBytes(work / "Dados" / "a.txt"), std::string(20000, 'a'));
    EXPECT_TRUE(tarvo::testing::ReadFileBytes(work / "programa.bin") == programa);
}

// An archive that fails the check is refused, not extended: a flipped byte in an entry's data, a cut end.
TEST_F(Compactar, RefusesToExtendAnArchiveThatFailsTheCheck) {
    struct Case {
        const char *name;
        std::function<std::string(std::string)> damage;
    };
    const Case cases[] = {
        {"a byte of the first entry's data flipped",
         [](std::string bytes) {
             // a.txt is the only entry and holds 30,000 noise bytes that barely compress, so
             // offset 15,000 lies inside its data; XOR with 0x20 flips a single bit there.
             bytes.at(15000) ^= 0x20; // inside the data of a.txt, 30,000 bytes of noise
             return bytes;
         }},
        {"the end cut off", [](std::string bytes) { return bytes.substr(0, bytes.size() - 30); }},
    };
    const fs::path archive = work / "saida.zip";
    // Noise keeps the compressed data near 30,000 bytes, so the flipped offset falls inside it.
    WriteFileBytes(work / "Dados" / "a.txt", tarvo::zip::testing::NoiseBytes(30000, 4));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(archive);
        // Each case starts from a fresh archive that holds only a.txt, then damages it.
        ASSERT_EQ(Run({archive.string(), (work / "Dados").string(), "a.txt"}).exitCode, 0);
        const std::string damaged = c.damage(tarvo::testing::ReadFileBytes(archive));
        WriteFileBytes(archive, damaged);
        // The default mask would add b.doc and Notas as well; the damaged archive must be refused
        // before anything is added.
        const auto r = Run({archive.string(), (work / "Dados").string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(archive.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Nada foi acrescentado"), std::string::npos) << r.err;
        EXPECT_TRUE(tarvo::testing::ReadFileBytes(archive) == damaged) << "the damaged archive was changed";
        // The journal named after the archive with ".journal" must not exist either, so the
        // refusal happens before a commit begins.
        EXPECT_FALSE(fs::exists(archive.string() + ".journal"));
    }
}

} // namespace
