// Deleting jobs and file entries from the window's lists in every position and while other views are open:
// the program goes on, the right row goes, the lists and the current row agree with the store afterwards.
#include "JanelaTeste.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;

namespace {

// Converts literals from UTF-8, so paths and names with accents keep their characters.
QString Q(const char *s) {
    return QString::fromUtf8(s);
}

// Where the deleted row sits; Unica is a list of one row.
enum class Posicao { Primeira, Meio, Ultima, Unica };
// Which other view is open when the delete comes.
enum class Estado { Ocioso, AgendaAberta, DetalhesAbertos, HistoricoAberto };

// Labels for SCOPED_TRACE. The final return is reached only for a value outside the enum.
const char *Nome(Posicao p) {
    switch (p) {
    case Posicao::Primeira:
        return "primeira";
    case Posicao::Meio:
        return "meio";
    case Posicao::Ultima:
        return "ultima";
    case Posicao::Unica:
        return "unica";
    }
    return "";
}

// Three rows, so Meio has a neighbour on each side; one row for Unica.
int Linhas(Posicao p) {
    return p == Posicao::Unica ? 1 : 3;
}

// The row to delete: first 0, middle 1, last 2; the only row is 0.
int Indice(Posicao p) {
    switch (p) {
    case Posicao::Primeira:
    case Posicao::Unica:
        return 0;
    case Posicao::Meio:
        return 1;
    case Posicao::Ultima:
        return 2;
    }
    return 0;
}

// Opens the view by clicking its button on the command strip; Ocioso clicks nothing.
void Abrir(JanelaTeste &t, Estado estado) {
    FaixaComandos &f = t.janela().Faixa();
    switch (estado) {
    case Estado::Ocioso:
        break;
    case Estado::AgendaAberta:
        t.Clicar(f.btnEditarAgend);
        break;
    case Estado::DetalhesAbertos:
        t.Clicar(f.btnEditarTrab);
        break;
    case Estado::HistoricoAberto:
        t.Clicar(f.btnHistor);
        break;
    }
}

// The list shows exactly the rows of the table, and its selection is the table's current row.
void ConferirLista(Grade &grade, store::Table &tabela, const std::function<store::RowId(int)> &linha) {
    // An ASSERT, so a count mismatch stops here before rows are indexed.
    ASSERT_EQ(grade.model()->rowCount(), tabela.RecordCount());
    // List row i must be table row i, in the same order.
    for (int i = 0; i < tabela.RecordCount(); ++i)
        EXPECT_EQ(linha(i), tabela.RowAt(i)) << i;
    // Reading the display data of each cell must go through after the change.
    for (int i = 0; i < grade.model()->rowCount(); ++i)
        for (int c = 0; c < grade.model()->columnCount(); ++c)
            grade.model()->index(i, c).data(Qt::DisplayRole); // every cell readable
    // The current row is compared only when the table has rows, since an empty table has none.
    if (tabela.RecordCount() > 0) {
        EXPECT_EQ(grade.currentIndex().row(), tabela.IndexOfRow(tabela.CurrentRow()));
    }
}

// A screen reader's view: every change the list announces is answered at once by reading every cell it shows,
// as an accessibility bridge does while the change is still coming in.
class LeitorDeTela {
public:
    // Every connection uses `contexto_` as its context object, so Qt drops them when the reader is
    // destroyed.
    LeitorDeTela(Grade &grade, store::Table &tabela, std::function<store::RowId(int)> linha)
        : grade_(grade), tabela_(tabela), linha_(std::move(linha)) {
        QAbstractItemModel *m = grade.model();
        QObject::connect(m, &QAbstractItemModel::dataChanged, &contexto_, [this] { Ler(); });
        QObject::connect(m, &QAbstractItemModel::modelReset, &contexto_, [this] { Ler(); });
        QObject::connect(grade.selectionModel(), &QItemSelectionModel::currentChanged, &contexto_, [this] { Ler(); });
    }

private:
    // Called during each change notice, so a row the list offers must already exist in the table,
    // and each cell is read in four roles.
    void Ler() {
        QAbstractItemModel *m = grade_.model();
        for (int l = 0; l < m->rowCount(); ++l) {
            // The list never offers a row the table no longer has (or does not have yet).
            EXPECT_GE(tabela_.IndexOfRow(linha_(l)), 0) << "linha " << l << " de " << m->rowCount();
            for (int c = 0; c < m->columnCount(); ++c)
                for (int papel : {Qt::DisplayRole, Qt::CheckStateRole, Qt::ToolTipRole, Qt::DecorationRole})
                    m->index(l, c).data(papel);
        }
    }
    Grade &grade_;
    store::Table &tabela_;
    std::function<store::RowId(int)> linha_;
    // Declared last, so it is destroyed first and its connections are gone before the other
    // members go.
    QObject contexto_;
};

// The window with both lists read the way a screen reader reads them.
struct JanelaLida {
    // Members start in declaration order: the window, then its page, then the readers that hold
    // references to both.
    JanelaTeste t;
    PaginaOrigem &o = t.janela().Origem();
    LeitorDeTela arquivos{*o.arquivos->grade, t.dados().Arquivos(),
                          [this](int i) { return o.arquivos->modelo->Linha(i); }};
    LeitorDeTela trabalhos{*o.gradeTrabalhos, t.dados().Trabalhos(),
                           [this](int i) { return o.modeloTrabalhos->Linha(i); }};
};

struct CasoExclusao {
    Posicao posicao;
    Estado estado;
};

// Four positions times four states: 16 cases.
std::vector<CasoExclusao> Casos() {
    std::vector<CasoExclusao> casos;
    for (Posicao p : {Posicao::Primeira, Posicao::Meio, Posicao::Ultima, Posicao::Unica})
        for (Estado e : {Estado::Ocioso, Estado::AgendaAberta, Estado::DetalhesAbertos, Estado::HistoricoAberto})
            casos.push_back({p, e});
    return casos;
}

TEST(ExclusaoJanelaTest, DeletingAFileEntryInEveryPositionAndStateKeepsTheProgramAndTheOtherEntries) {
    for (const CasoExclusao &c : Casos()) {
        SCOPED_TRACE(std::string(Nome(c.posicao)) + " estado " + std::to_string(static_cast<int>(c.estado)));
        JanelaLida janela;
        JanelaTeste &t = janela.t;
        PaginaOrigem &o = janela.o;
        // One job whose entries list takes the files.
        t.NovoTrabalho(Q("/b/um"));
        QStringList caminhos;
        for (int i = 0; i < Linhas(c.posicao); ++i)
            caminhos << Q("/dados/") + QString::number(i) + Q(".txt");
        // The queued answer for the open dialog: `btn4` takes these paths as new entries.
        t.dialogos.abrir.push_back(caminhos);
        t.Clicar(o.arquivos->btn4);
        Abrir(t, c.estado);
        Grade &grade = *o.arquivos->grade;
        // Focus on the grid so the Delete key reaches it.
        grade.setFocus();
        grade.setCurrentIndex(o.arquivos->modelo->index(Indice(c.posicao), ModeloArquivos::Localizacao));
        // Delivers the selection change before the key press.
        QCoreApplication::processEvents();
        // Answers yes to the delete confirmation.
        t.dialogos.confirmacoes.push_back(true);
        QTest::keyClick(&grade, Qt::Key_Delete);
        QCoreApplication::processEvents();

        EXPECT_TRUE(t.dialogos.Mensagens("erro").empty());
        // The paths that remain, in order; for Meio that is 0.txt and 2.txt.
        std::vector<std::string> esperados;
        for (int i = 0; i < Linhas(c.posicao); ++i)
            if (i != Indice(c.posicao))
                esperados.push_back("/dados/" + std::to_string(i) + ".txt");
        std::vector<std::string> lidos;
        // Reads the file on disk, not the table in memory.
        for (const Linha &l : t.LerArquivo("Files.xml"))
            lidos.push_back(l.at("CaminhoArquivo"));
        EXPECT_EQ(lidos, esperados);
        ConferirLista(grade, t.dados().Arquivos(), [&](int i) { return o.arquivos->modelo->Linha(i); });
    }
}

TEST(ExclusaoJanelaTest, DeletingAJobInEveryPositionAndStateKeepsTheProgramAndTheOtherJobs) {
    for (const CasoExclusao &c : Casos()) {
        SCOPED_TRACE(std::string(Nome(c.posicao)) + " estado " + std::to_string(static_cast<int>(c.estado)));
        JanelaLida janela;
        JanelaTeste &t = janela.t;
        PaginaOrigem &o = janela.o;
        std::vector<int32_t> ids;
        // Each job gets one folder entry, taken from the queued folder answer when `btn5` is
        // clicked.
        for (int i = 0; i < Linhas(c.posicao); ++i) {
            ids.push_back(t.NovoTrabalho(Q("/b/t") + QString::number(i)));
            t.dialogos.pastas.push_back(Q("/dados/p") + QString::number(i));
            t.Clicar(o.arquivos->btn5);
        }
        Abrir(t, c.estado);
        Grade &grade = *o.gradeTrabalhos;
        grade.setFocus();
        grade.setCurrentIndex(o.modeloTrabalhos->index(Indice(c.posicao), ModeloTrabalhos::Descricao));
        QCoreApplication::processEvents();
        // The selected job is the table's current row, so its ID is the one the delete removes.
        const int32_t excluido = t.dados().Trabalhos().AsInteger("IDTrabalho");
        t.dialogos.confirmacoes.push_back(true);
        QTest::keyClick(&grade, Qt::Key_Delete);
        QCoreApplication::processEvents();

        EXPECT_TRUE(t.dialogos.Mensagens("erro").empty());
        const auto trabalhos = t.LerArquivo("Jobs.xml");
        EXPECT_EQ(trabalhos.size(), ids.size() - 1);
        for (const Linha &l : trabalhos)
            EXPECT_NE(l.at("IDTrabalho"), std::to_string(excluido));
        // The entries list is checked as well, since it must still agree with its table once the
        // job row is gone.
        ConferirLista(grade, t.dados().Trabalhos(), [&](int i) { return o.modeloTrabalhos->Linha(i); });
        ConferirLista(*o.arquivos->grade, t.dados().Arquivos(), [&](int i) { return o.arquivos->modelo->Linha(i); });
        // The window goes on: the next command works.
        t.NovoTrabalho(Q("/b/depois"));
        // Back to the starting count: one job removed, one added.
        EXPECT_EQ(t.LerArquivo("Jobs.xml").size(), ids.size());
    }
}

} // namespace

TEST(ExclusaoJanelaTest, AStoreErrorInADeleteIsLoggedAndShownAndTheWindowGoesOn) {
    JanelaTeste t;
    PaginaOrigem &o = t.janela().Origem();
    t.NovoTrabalho(Q("/b/um"));
    t.dialogos.abrir.push_back(QStringList{Q("/dados/a.txt"), Q("/dados/b.txt")});
    // Two entries, a.txt and b.txt.
    t.Clicar(o.arquivos->btn4);
    // The entries' file cannot be replaced: a folder stands in its place.
    const std::filesystem::path arquivo = t.pasta() / "Files.xml";
    std::filesystem::remove(arquivo);
    std::filesystem::create_directory(arquivo);

    Grade &grade = *o.arquivos->grade;
    grade.setFocus();
    // Selects a.txt, the first entry.
    grade.setCurrentIndex(o.arquivos->modelo->index(0, ModeloArquivos::Localizacao));
    t.dialogos.confirmacoes.push_back(true);
    QTest::keyClick(&grade, Qt::Key_Delete);
    QCoreApplication::processEvents();

    const auto erros = t.dialogos.Mensagens("erro");
    // Exactly one error dialog for the failed write.
    ASSERT_EQ(erros.size(), 1u);
    // The same message appears in the log after "Erro: ".
    EXPECT_NE(t.janela().Log().Texto().find("Erro: " + erros[0].toStdString()), std::string::npos)
        << t.janela().Log().Texto();
    // The list still matches the table, even though the write failed.
    ConferirLista(grade, t.dados().Arquivos(), [&](int i) { return o.arquivos->modelo->Linha(i); });

    // A cell changed in place meets the same error: logged and shown as well.
    ModeloArquivos &m = *o.arquivos->modelo;
    // `setData` reports failure when the write fails, and raises a second error.
    EXPECT_FALSE(m.setData(m.index(0, ModeloArquivos::Tudo), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(t.dialogos.Mensagens("erro").size(), 2u);
    EXPECT_NE(t.janela().Log().Texto().find("Erro: " + t.dialogos.Mensagens("erro")[1].toStdString()),
              std::string::npos);
    // The table is back in Browse state, not left in an edit.
    EXPECT_EQ(t.dados().Arquivos().State(), tarvo::store::TableState::Browse);

    // Once the file can be written again, the next command stores everything.
    std::filesystem::remove(arquivo);
    t.dialogos.pastas.push_back(Q("/dados/fotos"));
    t.Clicar(o.arquivos->btn5);
    std::vector<std::string> lidos;
    for (const Linha &l : t.LerArquivo("Files.xml"))
        lidos.push_back(l.at("CaminhoArquivo"));
    // a.txt is missing: the delete whose write failed still took effect in the table, and the next
    // command stores it with the new folder.
    EXPECT_EQ(lidos, (std::vector<std::string>{"/dados/b.txt", "/dados/fotos"}));
}

// The delete comes while a run lets the window process its events: the run goes on with what it started with.
TEST(ExclusaoJanelaTest, DeletingDuringARunInEveryPositionKeepsTheRunAndTheProgram) {
    // For entries, one job with n entries; for jobs, n jobs with one entry each.
    for (const bool trabalho : {false, true}) {
        for (Posicao p : {Posicao::Primeira, Posicao::Meio, Posicao::Ultima, Posicao::Unica}) {
            SCOPED_TRACE(std::string(trabalho ? "trabalho " : "entrada ") + Nome(p));
            JanelaTeste t;
            PaginaOrigem &o = t.janela().Origem();
            const std::filesystem::path origem = t.pasta() / "origem";
            std::filesystem::create_directories(origem);
            tarvo::testing::WriteFileBytes(origem / "a.txt", std::string(3000, 'a'));
            const int n = Linhas(p);
            for (int i = 0; i < (trabalho ? n : 1); ++i) {
                t.NovoTrabalho(QString::fromStdString((t.pasta() / ("destino" + std::to_string(i))).string()));
                for (int j = 0; j < (trabalho ? 1 : n); ++j) {
                    t.dialogos.pastas.push_back(QString::fromStdString(origem.string()));
                    t.Clicar(o.arquivos->btn5);
                }
            }
            Grade &grade = trabalho ? *o.gradeTrabalhos : *o.arquivos->grade;
            grade.setFocus();
            // Column 1 of the row at the chosen position.
            grade.setCurrentIndex(grade.model()->index(Indice(p), 1));
            bool excluiu = false;
            // A zero-delay timer fires once the run lets the window process events; it records
            // whether a run was active, then deletes.
            QTimer::singleShot(0, &t.janela(), [&] {
                excluiu = t.janela().Sessao().Execucao().EmExecucao();
                t.dialogos.confirmacoes.push_back(true);
                QTest::keyClick(&grade, Qt::Key_Delete);
            });
            // Returns only when the run has ended.
            t.janela().btnIniciarClick();
            // Proves the delete arrived during the run.
            EXPECT_TRUE(excluiu);
            EXPECT_FALSE(t.janela().Sessao().Execucao().EmExecucao());
            // One row fewer on disk.
            EXPECT_EQ(t.LerArquivo(trabalho ? "Jobs.xml" : "Files.xml").size(), static_cast<size_t>(n - 1));
            ConferirLista(*o.gradeTrabalhos, t.dados().Trabalhos(), [&](int i) { return o.modeloTrabalhos->Linha(i); });
            ConferirLista(*o.arquivos->grade, t.dados().Arquivos(),
                          [&](int i) { return o.arquivos->modelo->Linha(i); });
        }
    }
}
