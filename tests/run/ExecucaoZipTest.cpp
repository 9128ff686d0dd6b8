// Runs with the real ZIP writer and a clock under the test's control: archive names and contents, the
// same-second case, "[Wizard]" entries, retention with 13 and 15 archives and a hidden one, a file that
// cannot be read, an archive that cannot be created.
#include "ApoioRun.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/NomeArquivoBackup.h"
#include "support/ZipReaders.h"
#include "zip/SourceFile.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

struct ZipRealTest : ::testing::Test {
    AmbienteRun a{false, true};
    fs::path origem;
    void SetUp() override {
        origem = a.pasta / "origem";
        for (const char *f : {"a.txt", "b.doc", "c.xls", "sub/d.txt", "sub/fundo/e.doc"}) {
            fs::create_directories((origem / f).parent_path());
            WriteFileBytes(origem / f, std::string("conteúdo de ") + f);
        }
        WriteFileBytes(a.pasta / "Ordane.backup", "PGDMP falso");
    }
    std::vector<std::string> Arquivos() const {
        return run::ListarConjuntoRetencao((a.pasta / "destino").string(), "*dados.zip");
    }
    // A stored name without its leading folders from the system root.
    std::string Relativo(const std::string &p) const { return fs::relative(p, "/").string(); }
};

TEST_F(ZipRealTest, EntriesOfTheSameSecondShareOneArchiveWizardEntriesKeepNoFolder) {
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem(origem.string(), true, true, "*.doc *.txt");
    a.AdicionarItem((origem / "c.xls").string(), false, false, "");
    a.AdicionarItem((a.pasta / "Ordane.backup").string(), false, false, "[Wizard]");
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(arquivos[0], run::NomeArquivoBackup(a.Destino(), a.relogio.now));
    EXPECT_EQ(NamesReadersAccept(arquivos[0]),
              (std::vector<std::string>{"Ordane.backup", Relativo((origem / "a.txt").string()),
                                        Relativo((origem / "b.doc").string()), Relativo((origem / "c.xls").string()),
                                        Relativo((origem / "sub/d.txt").string()),
                                        Relativo((origem / "sub/fundo/e.doc").string())}));
    EXPECT_TRUE(a.TemLinha("|    |    |   [+] Adicionando novo arquivo: " + (origem / "sub/fundo/e.doc").string()));
}

// A second run within the same second finds its archive already there, holding these very files: it is a good
// backup of them, kept and passed on, not an entry with nothing found.
TEST_F(ZipRealTest, ASecondRunOfTheSameSecondFindsItsFilesInTheArchiveAndSucceeds) {
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem(origem.string(), true, false, "*.txt");
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    ASSERT_TRUE(a.execucao->Resultado().Sucesso());
    a.log->Limpar();
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    EXPECT_TRUE(a.execucao->Resultado().Sucesso()) << a.log->Texto();
    EXPECT_EQ(a.log->Texto().find("nenhum arquivo encontrado"), std::string::npos) << a.log->Texto();
    auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(arquivos[0]), (std::vector<std::string>{Relativo((origem / "a.txt").string())}));

    // The folder emptied since: nothing found, and the archive of the first run stays.
    fs::remove(origem / "a.txt");
    a.log->Limpar();
    a.execucao->btnIniciarClick();
    EXPECT_FALSE(a.execucao->Resultado().Sucesso());
    EXPECT_NE(a.log->Texto().find("nenhum arquivo encontrado"), std::string::npos) << a.log->Texto();
    EXPECT_EQ(Arquivos().size(), 1u);
}

TEST_F(ZipRealTest, EachEntryGetsItsOwnStampedArchive) {
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem(origem.string(), true, false, "*.txt");
    a.AdicionarItem((origem / "b.doc").string(), false, false, "");
    a.AdicionarItem((origem / "c.xls").string(), false, false, "");
    a.execucao->btnIniciarClick();
    auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 3u);
    const std::vector<std::string> conteudos[] = {{Relativo((origem / "a.txt").string())},
                                                  {Relativo((origem / "b.doc").string())},
                                                  {Relativo((origem / "c.xls").string())}};
    for (size_t i = 0; i < 3; ++i) {
        std::string nome = fs::path(arquivos[i]).filename().string();
        ASSERT_EQ(nome.size(), 14 + 1 + 9u) << nome;
        EXPECT_TRUE(std::all_of(nome.begin(), nome.begin() + 14, ::isdigit)) << nome;
        EXPECT_EQ(nome.substr(14), "_dados.zip");
        EXPECT_EQ(NamesReadersAccept(arquivos[i]), conteudos[i]);
    }
    EXPECT_TRUE(a.TemLinha("|    _Finalizando arquivo: " + arquivos[2]));
}

// The overall bar stands for the whole run: each of the three entries (three archives) takes its share, the
// percentage never goes back from one entry to the next and ends at 100, and the words count the files and
// bytes done of those known so far, with the time left once some seconds have gone by.
TEST_F(ZipRealTest, TheOverallProgressCoversEveryEntryOfTheRun) {
    a.relogio.stepSeconds = 1;
    fs::create_directories(a.pasta / "grande");
    WriteFileBytes(a.pasta / "grande/um.bin", std::string(200000, 'u'));
    WriteFileBytes(a.pasta / "grande/dois.bin", std::string(200000, 'd'));
    WriteFileBytes(a.pasta / "tres.bin", std::string(1000000, 't'));
    fs::create_directories(a.pasta / "pequena");
    for (const char *f : {"a.bin", "b.bin", "c.bin"})
        WriteFileBytes(a.pasta / "pequena" / f, std::string(100000, f[0]));
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem((a.pasta / "grande").string(), true, false, "*.bin");
    a.AdicionarItem((a.pasta / "tres.bin").string(), false, false, "");
    a.AdicionarItem((a.pasta / "pequena").string(), true, false, "*.bin");
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    ASSERT_EQ(Arquivos().size(), 3u);

    const auto &p = a.view.progressosGerais;
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end())) << ::testing::PrintToString(p);
    EXPECT_EQ(p.back(), 100);
    for (int marco : {33, 66}) // the end of the first and of the second entry
        EXPECT_NE(std::find(p.begin(), p.end(), marco), p.end()) << ::testing::PrintToString(p);
    EXPECT_LT(std::count(p.begin(), p.end(), 100), static_cast<long>(p.size()));

    const auto &t = a.view.textosProgresso;
    auto mostrou = [&t](const std::string &inicio) {
        return std::any_of(t.begin(), t.end(), [&](const std::string &texto) { return texto.rfind(inicio, 0) == 0; });
    };
    EXPECT_TRUE(mostrou("2 de 2 arquivos, 0,4 de 0,4 MB")) << ::testing::PrintToString(t);
    EXPECT_TRUE(mostrou("3 de 3 arquivos, 1,4 de 1,4 MB")) << ::testing::PrintToString(t);
    EXPECT_EQ(t.back(), "6 de 6 arquivos, 1,7 de 1,7 MB");
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string &texto) {
        return texto.find("; restam cerca de ") != std::string::npos;
    })) << ::testing::PrintToString(t);
    EXPECT_FALSE(a.view.progressoGeralVisivel);
}

TEST_F(ZipRealTest, RetentionKeepsTheCountAndCountsAHiddenArchive) {
    struct Caso {
        int antigos;
        bool oculto;
        size_t restantes;
        std::string apagado;
    } casos[] = {{12, false, 12, "20200101000000_dados.zip"},
                 {14, false, 14, "20200101000000_dados.zip"},
                 {11, true, 12, ".19990101000000_dados.zip"}};
    for (const auto &c : casos) {
        AmbienteRun b{false, true};
        b.AdicionarTrabalho(1, "x", b.Destino(), 12);
        b.AdicionarItem((origem / "a.txt").string(), false, false, "");
        fs::path destino = b.pasta / "destino";
        for (int i = 0; i < c.antigos; ++i) {
            char nome[64];
            std::snprintf(nome, sizeof nome, "202001%02d000000_dados.zip", i + 1);
            WriteFileBytes(destino / nome, "velho");
        }
        if (c.oculto)
            WriteFileBytes(destino / ".19990101000000_dados.zip", "oculto");
        b.execucao->btnIniciarClick();
        auto restantes = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
        EXPECT_EQ(restantes.size(), c.restantes) << c.antigos;
        EXPECT_FALSE(fs::exists(destino / c.apagado)) << c.apagado;
        EXPECT_TRUE(fs::exists(run::NomeArquivoBackup(b.Destino(), b.relogio.now)));
    }
}

TEST_F(ZipRealTest, FileThatCannotBeReadIsLeftOutAndTheRunFinishes) {
    // b.doc is collected, then vanishes before it is stored (root reads every file, so no permission trick).
    const std::string perdido = (origem / "b.doc").string();
    a.view.aoProcessarEventos = [&] { fs::remove(perdido); };
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem(origem.string(), true, false, "a.txt b.doc c.xls");
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    auto linhas = a.Linhas();
    auto it = std::find(linhas.begin(), linhas.end(), ">>> OCORREU UM ERRO !!! <<<");
    ASSERT_NE(it, linhas.end()) << a.log->Texto();
    EXPECT_EQ(*(it + 1), "Arquivo: " + perdido);
    EXPECT_EQ((it + 2)->rfind("Mensagem: abzpr1: ", 0), 0u) << *(it + 2);
    EXPECT_EQ(a.execucao->ArquivosIgnorados(), 1);
    EXPECT_EQ(linhas.back(), "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _");
    auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(arquivos[0]),
              (std::vector<std::string>{Relativo((origem / "a.txt").string()), Relativo((origem / "c.xls").string())}));
}

// A file that keeps changing while it is read (here it grows before every read) is archived as last read, but
// the log names it and the run does not pass for a good one: files were left out.
TEST_F(ZipRealTest, AFileChangingWhileReadIsNamedAndTheRunCountsFilesLeftOut) {
    const std::string mutante = (origem / "b.doc").string();
    struct Limpa {
        ~Limpa() { zip::TestSeams() = zip::SourceReadSeams{}; }
    } limpa;
    zip::TestSeams().beforeRead = [&](const std::string &caminho, uint64_t) {
        if (caminho == mutante)
            WriteFileBytes(mutante, ReadFileBytes(mutante) + "+");
    };
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem(origem.string(), true, false, "a.txt b.doc");
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    EXPECT_TRUE(a.execucao->Resultado().deixadosDeFora);
    EXPECT_EQ(a.execucao->ArquivosAlterados(), 1);
    EXPECT_EQ(a.execucao->ArquivosIgnorados(), 0);
    auto linhas = a.Linhas();
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(),
                            [&](const std::string &l) {
                                return l.find("O arquivo " + mutante + " mudou enquanto era lido") != std::string::npos;
                            }),
              1)
        << a.log->Texto();
    auto arquivos = Arquivos();
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(arquivos[0]),
              (std::vector<std::string>{Relativo((origem / "a.txt").string()), Relativo(mutante)}));
}

TEST_F(ZipRealTest, ArchiveThatCannotBeCreatedEndsTheRunWithItsMessage) {
    a.AdicionarTrabalho(1, "x", (a.pasta / "nao_existe" / "dados.zip").string());
    a.AdicionarItem((origem / "a.txt").string(), false, false, "");
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Erro);
    ASSERT_EQ(a.view.mensagens.size(), 1u);
    EXPECT_FALSE(a.view.mensagens[0].empty());
    // The reason also reaches the log, which gets its footer.
    EXPECT_TRUE(a.TemLinha("Mensagem: " + a.view.mensagens[0]));
    EXPECT_TRUE(a.TemLinha("_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _"));
    EXPECT_FALSE(a.execucao->EmExecucao());
    EXPECT_FALSE(a.zip.IsOpen());
}

} // namespace
