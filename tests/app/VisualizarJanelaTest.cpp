// Page "Visualizar" over real archives written by the program: three runs, a file changed in each, a file that
// comes in the second run and is gone in the third. The ribbon's "Restaurar" shows the page; the tree, the
// versions and "Como estava em:" show what each backup held; a version comes back elsewhere or in place with
// each conflict choice; the run's "Cancelar" stops a restore; a restore and a run never run at once.
#include "app/JanelaPrincipal.h"

#include "AplicativoTeste.h"
#include "JanelaTeste.h"
#include "support/PortaLocal.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <fstream>
#include <optional>
#include <sstream>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

std::string Ler(const fs::path &arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int kMuitos = 600;

class VisualizarJanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(origem / "muitos");
        fs::create_directories(pasta / "destino");
        for (int i = 0; i < kMuitos; ++i)
            WriteFileBytes(origem / "muitos" / ("m" + std::to_string(i) + ".txt"), std::string(100 + i, 'm'));
        store::Table &t = janela->Dados().Trabalhos();
        t.Insert();
        t.SetString("Descricao", "Documentos");
        t.SetString("ArquivoSaida", (pasta / "destino" / "backup.zip").string());
        t.SetDateTime("DataProxBak", tarvo::testing::At(2030, 1, 1, 0));
        t.Post();
        janela->Dados().AdicionarEntrada(origem.string(), true, true, false);
        store::Table &entradas = janela->Dados().Arquivos();
        entradas.Edit();
        entradas.SetString("Mascara", "*.txt");
        entradas.Post();
        // Three runs a day apart: "a.txt" changes in each, "c.txt" is there only at the second.
        const std::vector<std::string> versoesA = {"primeira", "segunda versão", "terceira versão, maior"};
        for (int run = 0; run < 3; ++run) {
            relogio.Set(2024, 5, 10 + run, 18, 30, 0);
            WriteFileBytes(origem / "a.txt", versoesA[static_cast<size_t>(run)]);
            WriteFileBytes(origem / "b.txt", "sempre igual");
            if (run == 1)
                WriteFileBytes(origem / "c.txt", "só na segunda");
            else
                fs::remove(origem / "c.txt");
            ASSERT_TRUE(janela->Sessao().IniciarTrabalhoAtual().Sucesso()) << janela->Log().Texto();
        }
        relogio.Set(2024, 5, 13, 9, 0, 0);
    }

    PaginaVisualizar &Pagina() { return janela->Visualizar(); }

    // Presses "Restaurar" on the ribbon and waits for the tree.
    void AbrirPagina() {
        janela->Faixa().btnRestaurar->click();
        ASSERT_EQ(janela->Paginas().currentWidget(), &Pagina());
        ASSERT_TRUE(EsperarAte([&] { return !Pagina().Lendo(); }, std::chrono::seconds(20)));
    }

    // The tree's row named `nome` (below folders), through the filter; invalid when it is not shown.
    QModelIndex Linha(const QString &nome, const QModelIndex &pai = {}) {
        QAbstractItemModel *m = Pagina().arvore->model();
        for (int i = 0; i < m->rowCount(pai); ++i) {
            const QModelIndex filho = m->index(i, 0, pai);
            if (filho.data().toString() == nome)
                return filho;
            const QModelIndex achado = Linha(nome, filho);
            if (achado.isValid())
                return achado;
        }
        return {};
    }
    void Selecionar(const QString &nome) {
        const QModelIndex linha = Linha(nome);
        ASSERT_TRUE(linha.isValid()) << nome.toStdString();
        Pagina().arvore->selectionModel()->select(linha,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString Celula(const QString &nome, int coluna) {
        const QModelIndex linha = Linha(nome);
        return linha.sibling(linha.row(), coluna).data().toString();
    }
    // Where a source file goes when restored below `alvo`.
    fs::path Abaixo(const fs::path &alvo, const fs::path &arquivo) const { return alvo / arquivo.relative_path(); }
    std::vector<QString> Avisos() const { return dialogos.Mensagens("avisar"); }

    JanelaTeste teste; // the window shown, its program folder, a clock set by hand and dialogs the test answers
    TfrmPrincipal *const janela = &teste.janela();
    const fs::path pasta = teste.pasta();
    const fs::path origem = pasta / "origem";
    tarvo::testing::FakeClock &relogio = teste.relogio;
    DialogosRoteiro &dialogos = teste.dialogos;
};

TEST_F(VisualizarJanelaTest, TheTreeTheVersionsAndHowItWasAtEachPoint) {
    AbrirPagina();
    EXPECT_EQ(Pagina().trabalhoMostrado->text(), QStringLiteral("Documentos"));
    QComboBox &pontos = *Pagina().cbComoEstava;
    ASSERT_EQ(pontos.count(), 4) << janela->Log().Texto() << [&] {
        std::string nomes;
        for (const auto &e : fs::directory_iterator(pasta / "destino"))
            nomes += e.path().string() + "\n";
        return nomes;
    }();
    EXPECT_EQ(pontos.itemText(0), QStringLiteral("Todas as versões"));
    EXPECT_EQ(pontos.itemText(1), QStringLiteral("12/05/2024 18:30:00")); // newest first
    EXPECT_EQ(pontos.itemText(3), QStringLiteral("10/05/2024 18:30:00"));

    // Every version: the deleted file too, each file with its count of versions.
    EXPECT_EQ(Celula("a.txt", ModeloCatalogo::ColunaVersoes), QStringLiteral("3"));
    EXPECT_EQ(Celula("b.txt", ModeloCatalogo::ColunaVersoes), QStringLiteral("1"));
    EXPECT_TRUE(Linha("c.txt").isValid());
    EXPECT_EQ(Linha("origem").data().toString(), QStringLiteral("origem")); // folders from the paths

    Selecionar("a.txt");
    QTreeWidget &versoes = *Pagina().versoes;
    ASSERT_EQ(versoes.topLevelItemCount(), 3);
    EXPECT_EQ(versoes.topLevelItem(0)->text(0), QStringLiteral("12/05/2024 18:30:00"));
    EXPECT_EQ(versoes.topLevelItem(2)->text(0), QStringLiteral("10/05/2024 18:30:00"));
    EXPECT_EQ(versoes.topLevelItem(0)->text(3), QStringLiteral("20240512183000_backup.zip"));

    // As at each point: the file only the second held, and the sizes of that point's version.
    pontos.setCurrentIndex(1);
    EXPECT_FALSE(Linha("c.txt").isValid());
    pontos.setCurrentIndex(2);
    EXPECT_TRUE(Linha("c.txt").isValid());
    const QString tamanhoSegunda = Celula("a.txt", ModeloCatalogo::ColunaTamanho);
    pontos.setCurrentIndex(3);
    EXPECT_FALSE(Linha("c.txt").isValid());
    EXPECT_NE(Celula("a.txt", ModeloCatalogo::ColunaTamanho), tamanhoSegunda);

    // Typing filters by name, keeping the folders on the way.
    pontos.setCurrentIndex(0);
    Pagina().edProcurar->setText(QStringLiteral("B.TX"));
    EXPECT_TRUE(Linha("b.txt").isValid());
    EXPECT_FALSE(Linha("a.txt").isValid());
    EXPECT_FALSE(Linha("m1.txt").isValid());

    // Releasing the toggle, or choosing tab "Backup" again, shows page "Origem".
    janela->Faixa().btnRestaurar->click();
    EXPECT_EQ(janela->Paginas().currentIndex(), PaginaOrigemTrabalhos);
    janela->Faixa().btnRestaurar->click();
    EXPECT_EQ(janela->Paginas().currentWidget(), &Pagina());
    janela->Faixa().abas->setCurrentIndex(FaixaComandos::AbaConfiguracoes);
    janela->Faixa().abas->setCurrentIndex(FaixaComandos::AbaBackup);
    EXPECT_EQ(janela->Paginas().currentIndex(), PaginaOrigemTrabalhos);
    EXPECT_FALSE(janela->Faixa().btnRestaurar->isChecked());
}

TEST_F(VisualizarJanelaTest, AnOlderVersionComesBackElsewhereAndTheTotalsAreToldAndLogged) {
    AbrirPagina();
    const fs::path alvo = pasta / "recuperados";
    dialogos.pastas.push_back(QString::fromStdString(alvo.string()));
    Pagina().btnPasta->click();
    EXPECT_EQ(Pagina().edRestaurarEm->text().toStdString(), alvo.string());
    Selecionar("a.txt");
    emit Pagina().versoes->itemActivated(Pagina().versoes->topLevelItem(2), 0); // the oldest
    EXPECT_EQ(Ler(Abaixo(alvo, origem / "a.txt")), "primeira");
    EXPECT_EQ(Ler(origem / "a.txt"), "terceira versão, maior") << "the original stays as it is";
    ASSERT_EQ(Avisos().size(), 1u);
    EXPECT_TRUE(Avisos()[0].startsWith(QStringLiteral("Restaurados: 1 arquivos ("))) << Avisos()[0].toStdString();
    EXPECT_NE(janela->Log().Texto().find("Restaurados: 1 arquivos ("), std::string::npos);

    // "Todas as versões": a deleted file comes back from the last backup that held it.
    Selecionar("c.txt");
    Pagina().btnRestaurar->click();
    EXPECT_EQ(Ler(Abaixo(alvo, origem / "c.txt")), "só na segunda");
    // Nothing selected: told, nothing done.
    Pagina().arvore->clearSelection();
    Pagina().btnRestaurar->click();
    EXPECT_EQ(Avisos().back(), QStringLiteral("Escolha na lista os arquivos a restaurar."));
    // A relative folder is refused before anything is written.
    Selecionar("b.txt");
    Pagina().edRestaurarEm->setText(QStringLiteral("relativa/pasta"));
    Pagina().btnRestaurar->click();
    EXPECT_EQ(Avisos().back(), QStringLiteral("Escolha uma pasta de destino com o caminho completo."));
    EXPECT_FALSE(fs::exists(fs::current_path() / "relativa"));
}

TEST_F(VisualizarJanelaTest, InPlaceEachConflictChoice) {
    struct Caso {
        int escolha; // "Não substituir", "Substituir", "Manter os dois"
        std::string original;
        bool copiaAoLado;
        std::string linha;
    };
    const std::vector<Caso> casos = {{0, "terceira versão, maior", false, "Mantidos (já existiam): 1"},
                                     {1, "primeira", false, "Restaurados: 1 arquivos ("},
                                     {2, "terceira versão, maior", true, "Restaurados: 1 arquivos ("}};
    AbrirPagina();
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.escolha);
        WriteFileBytes(origem / "a.txt", "terceira versão, maior");
        Pagina().cbSeExistir->setCurrentIndex(caso.escolha);
        Pagina().cbComoEstava->setCurrentIndex(3); // the oldest backup
        Selecionar("a.txt");
        Pagina().btnRestaurar->click();
        EXPECT_EQ(Ler(origem / "a.txt"), caso.original);
        const fs::path aoLado = origem / "a (restaurado 2024-05-13 090000).txt";
        EXPECT_EQ(fs::exists(aoLado), caso.copiaAoLado);
        if (caso.copiaAoLado) {
            EXPECT_EQ(Ler(aoLado), "primeira");
        }
        ASSERT_FALSE(Avisos().empty());
        EXPECT_TRUE(Avisos().back().contains(QString::fromStdString(caso.linha))) << Avisos().back().toStdString();
        fs::remove(aoLado);
    }
}

// The run's "Cancelar" stops the restore: the files begun are whole, the rest are not written and are counted;
// a backup asked meanwhile is refused, and a restore asked during a run is refused.
TEST_F(VisualizarJanelaTest, CancelStopsTheRestoreAndARunAndARestoreNeverRunAtOnce) {
    AbrirPagina();
    const fs::path alvo = pasta / "recuperados";
    Pagina().edRestaurarEm->setText(QString::fromStdString(alvo.string()));
    Selecionar("muitos");
    bool progressoVisto = false;
    // At the restore's first look at the window's events: the workers have just begun.
    QTimer::singleShot(0, janela, [&] {
        progressoVisto = !janela->VisaoExecucao().ProgressoGeral().isHidden();
        EXPECT_TRUE(janela->Sessao().IniciarTrabalhoAtual().erro);
        janela->VisaoExecucao().CancelarPrincipal().trigger();
    });
    Pagina().btnRestaurar->click();
    EXPECT_TRUE(progressoVisto);
    EXPECT_NE(janela->Log().Texto().find("Backup recusado: uma restauração está em andamento."), std::string::npos);
    int inteiros = 0;
    if (fs::exists(alvo)) {
        for (const auto &e : fs::recursive_directory_iterator(alvo)) {
            if (!e.is_regular_file())
                continue;
            const std::string nome = e.path().filename().string();
            ASSERT_EQ(nome.rfind("m", 0), 0u) << nome; // no temporary file left
            EXPECT_EQ(fs::file_size(e.path()), static_cast<uintmax_t>(100 + std::stoi(nome.substr(1))));
            ++inteiros;
        }
    }
    ASSERT_FALSE(Avisos().empty());
    // Every file either came back whole or is counted as left out (the workers may be quicker than the click).
    if (inteiros < kMuitos) {
        EXPECT_TRUE(Avisos().back().contains(QStringLiteral("Não restaurados (cancelado): %1").arg(kMuitos - inteiros)))
            << Avisos().back().toStdString();
    }
    EXPECT_TRUE(Avisos().back().startsWith(QStringLiteral("Restaurados: %1 arquivos").arg(inteiros)))
        << Avisos().back().toStdString();
    EXPECT_FALSE(janela->VisaoExecucao().CancelarPrincipal().isChecked()) << "released at the end";
    EXPECT_TRUE(janela->VisaoExecucao().ProgressoGeral().isHidden());

    // The other way round: a restore asked while a run is under way.
    Selecionar("b.txt");
    QTimer::singleShot(0, janela, [&] { Pagina().btnRestaurar->click(); });
    relogio.Set(2024, 5, 13, 10, 0, 0);
    EXPECT_TRUE(janela->Sessao().IniciarTrabalhoAtual().Sucesso());
    EXPECT_NE(janela->Log().Texto().find("Restauração recusada: um backup está em execução."), std::string::npos)
        << janela->Log().Texto();
    EXPECT_FALSE(fs::exists(Abaixo(alvo, origem / "b.txt")));
}

// "Sair" during a restore: the restore is cancelled, and the program ends once it has returned.
TEST_F(VisualizarJanelaTest, SairDuringARestoreCancelsItAndEndsAfterIt) {
    AbrirPagina();
    Pagina().edRestaurarEm->setText(QString::fromStdString((pasta / "recuperados").string()));
    Selecionar("muitos");
    bool encerradaDurante = true;
    QTimer::singleShot(0, janela, [&] {
        janela->Sair1Click();
        encerradaDurante = janela->Encerrando();
    });
    Pagina().btnRestaurar->click();
    EXPECT_FALSE(encerradaDurante) << "the tables stay open under the restore";
    EXPECT_TRUE(EsperarAte([&] { return janela->Encerrando(); }, std::chrono::seconds(5)));
}

} // namespace

namespace {

// Another job chosen while the page is shown: the page shows that job's backups.
TEST_F(VisualizarJanelaTest, ChoosingAnotherJobShowsItsBackups) {
    AbrirPagina();
    store::Table &t = janela->Dados().Trabalhos();
    const int32_t documentos = t.AsInteger("IDTrabalho");
    t.Insert();
    t.SetString("Descricao", "Sem backups");
    t.SetString("ArquivoSaida", (pasta / "outro" / "nada.zip").string());
    t.Post();
    ASSERT_TRUE(EsperarAte([&] { return Pagina().trabalhoMostrado->text() == QStringLiteral("Sem backups"); },
                           std::chrono::seconds(10)));
    ASSERT_TRUE(EsperarAte([&] { return !Pagina().Lendo(); }, std::chrono::seconds(20)));
    EXPECT_EQ(Pagina().arvore->model()->rowCount(), 0);
    EXPECT_EQ(Pagina().cbComoEstava->count(), 1);
    ASSERT_TRUE(t.Locate("IDTrabalho", documentos));
    ASSERT_TRUE(EsperarAte([&] { return Pagina().trabalhoMostrado->text() == QStringLiteral("Documentos"); },
                           std::chrono::seconds(10)));
    ASSERT_TRUE(EsperarAte([&] { return !Pagina().Lendo(); }, std::chrono::seconds(20)));
    EXPECT_EQ(Pagina().cbComoEstava->count(), 4);
    EXPECT_TRUE(Linha("a.txt").isValid());
}

// The job's S3 target is listed by the background read: while the target says nothing the window answers and
// shows "Lendo os backups…"; once it is gone, its warning is logged and the local backups are shown.
TEST_F(VisualizarJanelaTest, ASilentOffSiteTargetNeverHoldsTheWindow) {
    std::optional<tarvo::testing::PortaLocal> muda(std::in_place, tarvo::testing::PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda->Pronta());
    store::Table &d = janela->Dados().Destinos();
    d.Insert();
    d.SetInteger("IDDestino", 1);
    d.SetString("Tipo", "S3");
    d.SetString("Endpoint", muda->Endereco("http"));
    d.SetString("Bucket", "copias");
    d.SetBoolean("Ativo", true);
    d.Post();

    janela->Faixa().btnRestaurar->click();
    ASSERT_EQ(janela->Paginas().currentWidget(), &Pagina());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Pagina().Lendo());
    EXPECT_TRUE(Pagina().lendo->isVisible());
    EXPECT_EQ(janela->Log().Texto().find("não puderam ser listadas"), std::string::npos);

    muda.reset(); // the waiting connection is refused, and so is the second try
    ASSERT_TRUE(EsperarAte([&] { return !Pagina().Lendo(); }, std::chrono::seconds(20)));
    EXPECT_EQ(Pagina().cbComoEstava->count(), 4);
    EXPECT_TRUE(Linha("a.txt").isValid());
    const std::string log = janela->Log().Texto();
    EXPECT_NE(log.find("Aviso: as cópias no destino"), std::string::npos) << log;
    EXPECT_NE(log.find("não puderam ser listadas"), std::string::npos) << log;
}

} // namespace
