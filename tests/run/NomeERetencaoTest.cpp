// Archive names with the 14-digit stamp and the retention set: case-insensitive mask, subfolders, hidden
// files, one deletion per call, digits before letters.
#include "run/ExcluirArquivosAntigos.h"
#include "run/MascarasItem.h"
#include "run/NomeArquivoBackup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::TempDir;

namespace {

// Each case traces the stamp's fields padded to fixed width, so {2025, 1, 2, 9, 5, 7, 0} gives
// 2025, 01, 02, 09, 05, 07, that is "20250102090507". The stamp goes before the file name, in the
// destination's own folder. The seventh part of the moment never shows: 999 and 0 give stamps of
// the same form. For the bare "dados.zip" the expected name starts with "/" after the empty
// folder.
TEST(NomeArquivoBackup, StampFolderAndName) {
    struct Caso {
        std::string destino;
        platform::DateParts momento;
        std::string esperado;
    } casos[] = {
        {"/backup/dados.zip", {2025, 1, 2, 9, 5, 7, 0}, "/backup/20250102090507_dados.zip"},
        {"/backup/dados.zip", {2024, 3, 15, 14, 30, 5, 999}, "/backup/20240315143005_dados.zip"},
        {"/dados.zip", {2024, 12, 31, 23, 59, 59, 0}, "/20241231235959_dados.zip"},
        {"dados.zip", {2024, 1, 1, 0, 0, 0, 0}, "/20240101000000_dados.zip"},
        {"/a b/c.d/Cópia.ZIP", {2024, 1, 1, 0, 0, 0, 0}, "/a b/c.d/20240101000000_Cópia.ZIP"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(run::NomeArquivoBackup(c.destino, platform::EncodeDateTime(c.momento)), c.esperado) << c.destino;
    }
    // A file at the root has "/" as its folder, but a bare name has the empty folder, which is
    // what FolderlessDestinationSearchesNothing relies on.
    EXPECT_EQ(run::DividirDestino("/x/y.zip").pasta, "/x");
    EXPECT_EQ(run::DividirDestino("/y.zip").pasta, "/");
    EXPECT_EQ(run::DividirDestino("y.zip").pasta, "");
}

// Commas and blanks both separate masks, and empty pieces are dropped, so "*.doc,  *.xls,," gives
// two. Quotes keep a blank or comma inside one mask. Joining puts commas between masks, and the
// masks that held a blank or comma come back quoted.
TEST(Mascaras, SplitAtCommasAndBlanksWithQuotes) {
    struct Caso {
        std::string texto;
        std::vector<std::string> mascaras;
        std::string juntas;
    } casos[] = {
        {"*.doc *.xls", {"*.doc", "*.xls"}, "*.doc,*.xls"},
        {"*.doc,  *.xls,,", {"*.doc", "*.xls"}, "*.doc,*.xls"},
        {"\"meu arquivo.txt\",*.a", {"meu arquivo.txt", "*.a"}, "\"meu arquivo.txt\",*.a"},
        {"\"a,b\" c", {"a,b", "c"}, "\"a,b\",c"},
        {"", {}, ""},
        {"*.*", {"*.*"}, "*.*"},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(run::DividirMascaras(c.texto), c.mascaras) << c.texto;
        EXPECT_EQ(run::JuntarMascaras(c.mascaras), c.juntas) << c.texto;
    }
}

// The mask ignores case. "*" may match nothing, so "dados.zip" itself matches. The mask must reach
// the end of the name, so ".bak" fails. "?" takes exactly one character, so "ac" fails.
TEST(Retencao, MaskIgnoresCaseAndMatchesAnyPrefix) {
    EXPECT_TRUE(run::CorrespondeMascara("20240101000000_DADOS.ZIP", "*dados.zip"));
    EXPECT_TRUE(run::CorrespondeMascara("dados.zip", "*dados.zip"));
    EXPECT_TRUE(run::CorrespondeMascara("copia_dados.zip", "*dados.zip"));
    EXPECT_FALSE(run::CorrespondeMascara("dados.zip.bak", "*dados.zip"));
    EXPECT_TRUE(run::CorrespondeMascara("a1c", "a?c"));
    EXPECT_FALSE(run::CorrespondeMascara("ac", "a?c"));
}

class RetencaoPasta : public ::testing::Test {
protected:
    TempDir dir;
    std::string pasta() const { return (dir.path() / "bak").string(); }
    // Parent folders are made first, so relative paths with subfolders work; each file holds the
    // single byte "x".
    void Criar(const std::string &relativo) {
        fs::path p = dir.path() / "bak" / relativo;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    // Names run from day 01 to day n of January 2024, so the lowest name is always the oldest;
    // %02d keeps them all at 14 digits.
    void CriarArquivos(int n) {
        for (int i = 0; i < n; ++i) {
            char nome[64];
            std::snprintf(nome, sizeof nome, "202401%02d120000_dados.zip", i + 1);
            Criar(nome);
        }
    }
    // The folder and the slash after it are cut off, leaving paths relative to bak in the order
    // the listing returns.
    std::vector<std::string> Nomes() const {
        std::vector<std::string> nomes;
        for (const auto &c : run::ListarConjuntoRetencao(pasta(), "*dados.zip"))
            nomes.push_back(c.substr(pasta().size() + 1));
        return nomes;
    }
};

// Each case is files present, maximum, files left. With 15 files and a maximum of 12 one file
// goes, not three, leaving 14. A negative maximum still removes only one, so {3, -5} leaves 2.
// {12, 12} removes nothing.
TEST_F(RetencaoPasta, DeletesOnlyTheOldestOnePerCall) {
    struct Caso {
        int existentes, maximo, restantes;
    } casos[] = {{13, 12, 12}, {15, 12, 14}, {12, 12, 12}, {1, 0, 0}, {0, -1, 0}, {3, -5, 2}};
    for (const auto &c : casos) {
        // The folder is rebuilt for each case so files from the previous case are not counted.
        fs::remove_all(dir.path() / "bak");
        fs::create_directories(dir.path() / "bak");
        CriarArquivos(c.existentes);
        run::ExcluirArquivosAntigos(pasta(), "*dados.zip", c.maximo);
        auto nomes = Nomes();
        EXPECT_EQ(static_cast<int>(nomes.size()), c.restantes) << c.existentes << "/" << c.maximo;
        // When something was deleted and files remain, day 01 must be the one gone, leaving day 02
        // first in the sorted list.
        if (c.restantes > 0 && c.restantes < c.existentes) {
            EXPECT_EQ(nomes.front(), "20240102120000_dados.zip");
        }
    }
}

// The expected order puts names starting with "." before digits and digits before letters. Both
// the hidden file and the file in the hidden folder are listed. "outro.zip" fails the mask, and
// "DADOS.ZIP" passes it despite its case.
TEST_F(RetencaoPasta, SetSpansSubfoldersSortsDigitsFirstAndCountsHiddenFiles) {
    Criar("20240315143005_dados.zip");
    Criar("antigos/20230101120000_dados.zip");
    Criar("20240316080000_DADOS.ZIP");
    Criar(".20200101000000_dados.zip"); // hidden: still counted
    Criar("outro.zip");
    Criar(".oculta/20190101000000_dados.zip");
    EXPECT_EQ(Nomes(), (std::vector<std::string>{".20200101000000_dados.zip", ".oculta/20190101000000_dados.zip",
                                                 "20240315143005_dados.zip", "20240316080000_DADOS.ZIP",
                                                 "antigos/20230101120000_dados.zip"}));
}

// Only the job's own archives are counted and deleted: a file whose name merely ends with the destination's is
// another job's archive, or the user's, and is never touched.
TEST_F(RetencaoPasta, OtherFilesEndingWithTheNameAreNeitherCountedNorDeleted) {
    // The names break the stamp pattern in these ways: text between stamp and name, no stamp, a
    // word instead of a stamp, 13 digits, a letter in the stamp, and a hyphen for the underscore.
    const std::vector<std::string> alheios{"20230101120000_copia_dados.zip",
                                           "20230102120000_Copia_DADOS.ZIP",
                                           "dados.zip",
                                           "manual_dados.zip",
                                           "2023010112000_dados.zip",
                                           "2023010112000x_dados.zip",
                                           "20230101120000-dados.zip"};
    for (const std::string &nome : alheios)
        Criar(nome);
    CriarArquivos(3);
    // The 2023 names would sort as older, yet only the three well-formed 2024 archives are in the
    // set.
    EXPECT_EQ(Nomes(), (std::vector<std::string>{"20240101120000_dados.zip", "20240102120000_dados.zip",
                                                 "20240103120000_dados.zip"}));
    run::ExcluirArquivosAntigos(pasta(), "*dados.zip", 2);
    EXPECT_FALSE(fs::exists(dir.path() / "bak" / "20240101120000_dados.zip")); // the job's oldest
    for (const std::string &nome : alheios)
        EXPECT_TRUE(fs::exists(dir.path() / "bak" / nome)) << nome;
    // Two archives remain and one goes per call, so two calls empty the set.
    run::ExcluirArquivosAntigos(pasta(), "*dados.zip", 0);
    run::ExcluirArquivosAntigos(pasta(), "*dados.zip", 0);
    run::ExcluirArquivosAntigos(pasta(), "*dados.zip", 0); // nothing of the job's left to delete
    EXPECT_TRUE(Nomes().empty());
    for (const std::string &nome : alheios)
        EXPECT_TRUE(fs::exists(dir.path() / "bak" / nome)) << nome;
}

TEST_F(RetencaoPasta, ArchiveWithAPendingJournalIsNeitherCountedNorDeleted) {
    // The oldest archive's last change was cut short: until a run rolls it back, it is not retention's to
    // delete (its journal names what must be put back).
    CriarArquivos(3);
    // The journal takes day 01 out of the set, and the journal itself fails "*dados.zip" because
    // the mask must reach the end of the name.
    Criar("20240101120000_dados.zip.journal");
    EXPECT_EQ(Nomes(), (std::vector<std::string>{"20240102120000_dados.zip", "20240103120000_dados.zip"}));
    // Two are counted against a maximum of 1, so the oldest counted archive, day 02, goes while
    // day 01 stays.
    run::ExcluirArquivosAntigos(pasta(), "*dados.zip", 1);
    EXPECT_TRUE(fs::exists(dir.path() / "bak" / "20240101120000_dados.zip"));
    EXPECT_FALSE(fs::exists(dir.path() / "bak" / "20240102120000_dados.zip"));
}

TEST_F(RetencaoPasta, FolderlessDestinationSearchesNothing) {
    // An empty folder yields nothing to list or delete, and a folder that does not exist gives an
    // empty list.
    EXPECT_TRUE(run::ListarConjuntoRetencao("", "*dados.zip").empty());
    run::ExcluirArquivosAntigos("", "*dados.zip", 0); // must not walk the current folder
    EXPECT_TRUE(run::ListarConjuntoRetencao("/pasta/que/nao/existe", "*x").empty());
}

} // namespace
