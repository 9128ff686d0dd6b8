/*
 * Tests where the program keeps its data files. ChooseDataFolder is a pure function of its inputs
 * and is checked on a table: a writable program folder outside /usr keeps the data beside the
 * program. A folder that cannot be written, or one under /usr once .. is resolved, gives
 * <dataHome>/tarvo-backup and counts as installed. A named absolute folder wins and is normalized,
 * while an empty name is ignored and a relative one is refused and reported. DataFolder() is then
 * run against real temporary folders, where it creates or re-tightens a private 0700 folder and
 * throws on a link or a regular file.
 */
#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvo::platform;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

struct CasoPasta {
    const char *nome;
    const char *programa;
    bool gravavel;
    std::optional<std::string> nomeada;
    const char *esperada;
    bool instalado;
    bool doAmbiente;
    const char *recusada;
};

TEST(DataFolder, ChoiceByPlaceWritabilityAndVariable) {
    const CasoPasta casos[] = {
        {"portable", "/home/ana/tarvo", true, std::nullopt, "/home/ana/tarvo", false, false, ""},
        {"not writable", "/opt/tarvo", false, std::nullopt, "/dados/tarvo-backup", true, false, ""},
        // root can write /usr/bin: the place decides there.
        {"below usr, writable", "/usr/bin", true, std::nullopt, "/dados/tarvo-backup", true, false, ""},
        {"below usr/local", "/usr/local/bin", true, std::nullopt, "/dados/tarvo-backup", true, false, ""},
        {"usr lookalike", "/usrx/bin", true, std::nullopt, "/usrx/bin", false, false, ""},
        {"usr by dot-dot", "/opt/../usr/bin", true, std::nullopt, "/dados/tarvo-backup", true, false, ""},
        {"named, installed", "/usr/bin", true, "/var/lib/tarvo", "/var/lib/tarvo", true, true, ""},
        {"named, portable", "/home/ana/tarvo", true, "/srv/x/../tarvo", "/srv/tarvo", false, true, ""},
        {"named empty", "/home/ana/tarvo", true, "", "/home/ana/tarvo", false, false, ""},
        {"named relative", "/usr/bin", true, "dados", "/dados/tarvo-backup", true, false, "dados"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        DataFolderInputs entradas;
        entradas.programFolder = c.programa;
        entradas.programFolderWritable = c.gravavel;
        entradas.named = c.nomeada;
        // A fixed data home makes the installed folder predictable: /dados/tarvo-backup.
        entradas.dataHome = "/dados";
        const DataFolderChoice escolha = ChooseDataFolder(entradas);
        EXPECT_EQ(escolha.folder, c.esperada);
        EXPECT_EQ(escolha.installed, c.instalado);
        EXPECT_EQ(escolha.fromEnvironment, c.doAmbiente);
        EXPECT_EQ(escolha.refused, c.recusada);
    }
}

// lstat reports a link's own mode rather than its target's.
mode_t ModoDe(const std::filesystem::path &p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

class PastaDadosReal : public ::testing::Test {
protected:
    // Clearing the override lets later tests see the real executable's folder again.
    void TearDown() override { SetProgramFolderForTesting({}); }
    TempDir programa, dados;
    ScopedEnv xdg{"XDG_DATA_HOME", dados.path().string()};
    // nullopt unsets the variable for the fixture's lifetime, so no outside value leaks in.
    ScopedEnv nomeada{"TARVO_PASTA_DADOS", std::nullopt};
};

TEST_F(PastaDadosReal, AWritableProgramFolderKeepsTheDataBesideTheProgram) {
    SetProgramFolderForTesting(programa.path());
    const DataFolderChoice escolha = DataFolder();
    EXPECT_EQ(escolha.folder, programa.path());
    EXPECT_FALSE(escolha.installed);
    // The portable choice makes nothing under the data home.
    EXPECT_FALSE(std::filesystem::exists(dados / "tarvo-backup"));
}

TEST_F(PastaDadosReal, AnInstalledProgramMakesAPrivateFolderAndClosesItAgain) {
    // Only the location of this path matters here: it makes the choice an installed one.
    SetProgramFolderForTesting("/usr/lib/tarvo-backup");
    const DataFolderChoice escolha = DataFolder();
    EXPECT_TRUE(escolha.installed);
    EXPECT_EQ(escolha.folder, dados / "tarvo-backup");
    EXPECT_EQ(ModoDe(escolha.folder), 0700u);
    // Loosens the folder to 0777, so the next call must close it back to 0700.
    ASSERT_EQ(chmod(escolha.folder.c_str(), 0777), 0);
    EXPECT_EQ(DataFolder().folder, escolha.folder);
    EXPECT_EQ(ModoDe(escolha.folder), 0700u);
}

// A link put where the private folder belongs could send the data files anywhere: it is refused.
TEST_F(PastaDadosReal, ALinkInThePrivateFolderPlaceIsRefused) {
    // /usr/bin makes the choice installed, so the private folder's place is the one used.
    SetProgramFolderForTesting("/usr/bin");
    TempDir alheia;
    std::filesystem::create_directory_symlink(alheia.path(), dados / "tarvo-backup");
    EXPECT_THROW(DataFolder(), std::runtime_error);
}

TEST_F(PastaDadosReal, TheVariableNamesTheFolderAndAMissingOneIsMadePrivate) {
    SetProgramFolderForTesting(programa.path());
    const auto alvo = dados / "servico" / "tarvo";
    // This scope's value replaces the fixture's unset one. The target and its missing parent
    // servico are created.
    ScopedEnv variavel("TARVO_PASTA_DADOS", alvo.string());
    const DataFolderChoice escolha = DataFolder();
    EXPECT_TRUE(escolha.fromEnvironment);
    EXPECT_EQ(escolha.folder, alvo);
    EXPECT_EQ(ModoDe(alvo), 0700u);

    WriteFileBytes(dados / "arquivo", "x");
    ScopedEnv arquivo("TARVO_PASTA_DADOS", (dados / "arquivo").string());
    // A variable that names a regular file is refused with an exception.
    EXPECT_THROW(DataFolder(), std::runtime_error);
}

} // namespace
