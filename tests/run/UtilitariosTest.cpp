// The system utilities: search order, the temporary and program folders.
#include "platform/ProgramFolder.h"
#include "run/UtilitariosSistema.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::TempDir;

namespace {

// Makes the parent folders and writes a one-byte file, enough for the search to find it by name.
void Criar(const fs::path &p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// The searches match the exact file name. The given folder comes before its subfolders, and
// subfolders are visited in name order. A folder whose name starts with a dot is skipped, and an
// empty one adds nothing.
TEST(Utilitarios, SearchListsTheFolderFirstThenSubfoldersInNameOrder) {
    TempDir dir;
    auto base = dir / "PostgreSQL";
    Criar(base / "8.3" / "bin" / "pg_dump");
    Criar(base / "8.2" / "bin" / "pg_dump");
    Criar(base / "pg_dump");
    Criar(base / ".oculta" / "pg_dump");
    Criar(base / "8.2" / "bin" / "pg_dumpall");
    fs::create_directories(base / "vazia");
    int eventos = 0;
    std::vector<std::string> lista;
    // The callback is called while the search runs, which the event count checks.
    run::ProcurarArquivos(lista, base.string(), "pg_dump", [&] { ++eventos; });
    // The top-level file comes first, then 8.2 before 8.3.
    EXPECT_EQ(lista, (std::vector<std::string>{(base / "pg_dump").string(), (base / "8.2/bin/pg_dump").string(),
                                               (base / "8.3/bin/pg_dump").string()}));
    EXPECT_GT(eventos, 0);
    fs::remove(base / "pg_dump");
    // With the top-level copy gone, the first match in search order is the one returned.
    EXPECT_EQ(run::LocalizarArquivo("pg_dump", base.string(), false), (base / "8.2/bin/pg_dump").string());
    setenv("TARVO_TESTE_PASTA", base.string().c_str(), 1);
    // With true, the second argument names an environment variable that holds the folder.
    EXPECT_EQ(run::LocalizarArquivo("pg_dump", "TARVO_TESTE_PASTA", true), (base / "8.2/bin/pg_dump").string());
    unsetenv("TARVO_TESTE_PASTA");
    // An unset variable gives an empty result instead of a search.
    EXPECT_EQ(run::LocalizarArquivo("pg_dump", "TARVO_TESTE_PASTA", true), "");
    EXPECT_EQ(run::LocalizarArquivo("nada", base.string(), false), "");
}

TEST(Utilitarios, FoldersAndEnvironment) {
    TempDir dir;
    std::string tmpAntigo = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    std::string homeAntigo = std::getenv("HOME") ? std::getenv("HOME") : "";
    // With TMPDIR unset and HOME pointing into the test folder, the temporary folder must come
    // from HOME.
    unsetenv("TMPDIR");
    setenv("HOME", dir.path().c_str(), 1);
    std::string temp = run::PastaTemporaria();
    // The environment is put back before any ASSERT, which would return early and leave it
    // changed.
    if (!tmpAntigo.empty())
        setenv("TMPDIR", tmpAntigo.c_str(), 1);
    setenv("HOME", homeAntigo.c_str(), 1);
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    // rfind with position 0 checks that the path starts with the test's HOME.
    EXPECT_EQ(temp.rfind(dir.path().string(), 0), 0u) << temp;
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // the dump written there is the user's alone

    platform::SetProgramFolderForTesting(dir.path());
    EXPECT_EQ(run::PastaDoPrograma("TarvoBackup.log"), dir.path().string() + "/TarvoBackup.log");
    EXPECT_EQ(run::LerVariavelAmbiente("TARVO_VARIAVEL_QUE_NAO_EXISTE"), "");
    setenv("TARVO_TESTE_VAR", "valor", 1);
    EXPECT_EQ(run::LerVariavelAmbiente("TARVO_TESTE_VAR"), "valor");
    unsetenv("TARVO_TESTE_VAR");
}

} // namespace
