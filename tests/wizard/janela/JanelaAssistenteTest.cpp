// The wizard's window on Qt's offscreen platform, driven with QTest like a person would: its pages, buttons
// and side panel, the close button acting as "Cancelar", and end to end an Ordane job created through the
// window and then run by `TarvoBackup --executar` against a real PostgreSQL server.
#include "wizard/janela/JanelaAssistente.h"
#include "schedule/Agenda.h"
#include "store/JobStore.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/ServidorPostgres.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"
#include "wizard/TextosAssistente.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <regex>
#include <set>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Creates one QApplication for the whole test process on the first call and never destroys it. The
// offscreen platform is set before construction, and argc and argv are static because Qt requires
// them to outlive the application object.
QApplication &Aplicativo() {
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char nome[] = "test_wizard_janela";
        static char *argv[] = {nome, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Finds a child widget by its object name. A missing child is recorded as a test failure naming
// it, and nullptr is returned.
template <typename T = QWidget> T *Filho(QWidget &janela, const char *nome) {
    T *w = janela.findChild<T *>(QLatin1String(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

// ASSERT_TRUE here leaves Clicar only, not the calling test; a hidden or disabled button makes the
// click be skipped and is reported.
void Clicar(QWidget &janela, const char *nome) {
    auto *b = Filho<QAbstractButton>(janela, nome);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << nome;
    // Radio buttons and check boxes take clicks on their indicator and text only, at the left.
    const bool botaoDePressao = qobject_cast<QPushButton *>(b) != nullptr;
    // Push buttons are clicked at their centre; other buttons are clicked 8 pixels from their left
    // edge, halfway down.
    QTest::mouseClick(b, Qt::LeftButton, {}, botaoDePressao ? b->rect().center() : QPoint(8, b->height() / 2));
}

// A program folder with the program, a home, a key folder and a temporary folder of the test's own.
struct Ambiente {
    // TempDir comes first, so every environment variable below points inside it. The ScopedEnv
    // members undo their settings when destroyed, in reverse order.
    TempDir dir;
    ScopedEnv home{"HOME", (dir.path() / "home").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv tmp{"TMPDIR", (dir.path() / "tmp").string()};
    ScopedEnv usuario{"USER", "frentista"};
    fs::path programa = dir.path() / "programa";
    platform::SystemClock relogio;
    store::JobStore store{programa};
    schedule::Agenda agenda{store, relogio, [](std::string_view, int) {}};
    // Counts the calls of the callback that Dependencias hands to the wizard.
    int monitorLigado = 0;

    Ambiente() {
        // Permissions are opened on the test folder before the subfolders are created inside it.
        fs::permissions(dir.path(), fs::perms::all);
        for (const char *p : {"home", "config", "tmp", "programa"})
            fs::create_directories(dir.path() / p);
        // The folders exist by now, so the store's data files can be opened in "programa".
        store.AbrirArquivosDados(true);
    }
    wizard::DependenciasAssistente Dependencias() {
        // The program path given to the wizard is "programa/TarvoBackup"; the fifth member is the
        // callback that monitorLigado counts.
        return {store, agenda, "Tarvo Backup", programa / "TarvoBackup", [this] { ++monitorLigado; }, {}};
    }
};

// A Kelt program folder in the environment's folder.
fs::path PastaKelt(Ambiente &amb) {
    const fs::path kelt = amb.dir.path() / "Kelt";
    fs::create_directories(kelt);
    return kelt;
}

// The wizard shown on the screen.
bool Mostrar(wizard::TFrmWizard &janela) {
    janela.show();
    // qWaitForWindowExposed returns false when the window does not appear in time; callers ASSERT
    // on it.
    return QTest::qWaitForWindowExposed(&janela);
}

TEST(JanelaAssistente, PagesButtonsSidePanelAndTheCloseButtonAsCancelar) {
    // The application must exist before any widget is built.
    Aplicativo();
    Ambiente amb;
    const fs::path kelt = PastaKelt(amb);
    {
        wizard::TFrmWizard janela(amb.Dependencias());
        ASSERT_TRUE(Mostrar(janela));
        EXPECT_EQ(janela.windowTitle(), QStringLiteral("Assistente de backup"));
        // Showing the wizard has already opened a new job row, so the job table is in Insert
        // state.
        EXPECT_EQ(amb.store.Trabalhos().State(), store::TableState::Insert);

        // Every control carries an accessible name.
        for (QWidget *w : janela.findChildren<QWidget *>()) {
            // A spin box's inner line edit is skipped, because the spin box carries the accessible
            // name.
            const bool parteDeOutro = qobject_cast<QAbstractSpinBox *>(w->parentWidget()) != nullptr;
            if (!parteDeOutro && (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                                  qobject_cast<QAbstractSpinBox *>(w))) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }

        auto *voltar = Filho<QPushButton>(janela, "btnVoltar");
        auto *avancar = Filho<QPushButton>(janela, "btnAvancar");
        auto *concluido = Filho<QPushButton>(janela, "btnConcluido");
        auto *cancelar = Filho<QPushButton>(janela, "btnCancelar");
        auto *painel = Filho(janela, "painelLateral");
        // '&' marks the keyboard mnemonic of each label.
        EXPECT_EQ(voltar->text(), QString::fromUtf8("< &Voltar"));
        EXPECT_EQ(avancar->text(), QString::fromUtf8("&Avançar >"));
        EXPECT_EQ(concluido->text(), QString::fromUtf8("&Concluído"));
        EXPECT_EQ(cancelar->text(), QString::fromUtf8("Cancelar"));
        // Welcome: no "Concluído", no side panel; the check box shows autoWizard, set by the first show.
        EXPECT_FALSE(concluido->isVisible());
        EXPECT_FALSE(voltar->isEnabled());
        EXPECT_FALSE(painel->isVisible());
        // The check box is two-state and reflects the saved autoWizard setting, which the first
        // show turns on.
        EXPECT_TRUE(Filho<QCheckBox>(janela, "chkAutoWizard")->isChecked());
        EXPECT_FALSE(Filho<QCheckBox>(janela, "chkAutoWizard")->isTristate());

        Clicar(janela, "btnAvancar");
        EXPECT_TRUE(painel->isVisible());
        // The bold label in the side panel is the current step, so this set should always hold
        // exactly one name.
        auto negrito = [&janela]() {
            std::set<std::string> bold;
            for (QLabel *l : janela.findChild<QWidget *>(QStringLiteral("painelLateral"))->findChildren<QLabel *>())
                if (l->font().bold())
                    bold.insert(l->text().toStdString());
            return bold;
        };
        EXPECT_EQ(negrito(), std::set<std::string>{"Sistema"});
        // "Avançar" stays disabled until both a product and a folder are given.
        EXPECT_FALSE(avancar->isEnabled());
        EXPECT_FALSE(Filho<QRadioButton>(janela, "rbKelt")->isChecked());
        EXPECT_FALSE(Filho<QRadioButton>(janela, "rbOrdane")->isChecked());
        Clicar(janela, "rbKelt");
        auto *pasta = Filho<QLineEdit>(janela, "edtPasta");
        QTest::keyClicks(pasta, QString::fromStdString(kelt.string()));
        EXPECT_TRUE(avancar->isEnabled());
        EXPECT_EQ(pasta->text().toStdString(), kelt.string());
        Clicar(janela, "rbOrdane"); // clears the folder
        EXPECT_TRUE(pasta->text().isEmpty());
        EXPECT_FALSE(avancar->isEnabled());
        // Replacing escolherPasta stops a real folder dialog from opening and supplies the Kelt
        // folder instead.
        janela.escolherPasta = [&kelt](const QString &) { return QString::fromStdString(kelt.string()); };
        Clicar(janela, "rbKelt");
        Clicar(janela, "btnProcurar");
        EXPECT_EQ(pasta->text().toStdString(), kelt.string());
        Clicar(janela, "btnAvancar");
        EXPECT_EQ(negrito(), std::set<std::string>{"Agendamento"});
        Clicar(janela, "rbCronometro");
        EXPECT_EQ(Filho<QLabel>(janela, "lblHora")->text(), QString::fromUtf8("A cada intervalo de:"));
        // Choosing "Cronômetro" relabels the time field as an interval, with a default of three
        // hours.
        EXPECT_EQ(Filho<QAbstractSpinBox>(janela, "edtHora")->text(), QStringLiteral("03:00:00"));
        Clicar(janela, "btnAvancar");
        EXPECT_EQ(negrito(), std::set<std::string>{"Descrição"});
        // The default description names the product and the USER set by Ambiente.
        EXPECT_EQ(Filho<QLineEdit>(janela, "edtDescricao")->text(),
                  QString::fromUtf8("Backup Kelt criado por: frentista"));
        EXPECT_TRUE(Filho<QLabel>(janela, "lnkPasta")->text().contains(QStringLiteral("Tarvo Backup/Posto")));
        Clicar(janela, "btnAvancar");
        // Done: only "Concluído" enabled, "Cancelar" gone.
        EXPECT_FALSE(painel->isVisible());
        EXPECT_FALSE(voltar->isEnabled());
        EXPECT_FALSE(avancar->isEnabled());
        EXPECT_TRUE(concluido->isVisible() && concluido->isEnabled());
        EXPECT_FALSE(cancelar->isVisible());
        // Freq_TypeIndex of 0 shows the chosen schedule was written to the pending row.
        EXPECT_EQ(amb.store.Trabalhos().AsInteger("Freq_TypeIndex"), 0); // the schedule is set

        // The title-bar close button: the same as "Cancelar".
        janela.close();
        EXPECT_FALSE(janela.isVisible());
        EXPECT_EQ(janela.result(), QDialog::Rejected);
        EXPECT_TRUE(janela.Logica().Terminado());
        EXPECT_TRUE(amb.store.Trabalhos().IsEmpty());
        EXPECT_EQ(amb.store.Trabalhos().State(), store::TableState::Browse);
    }
    // A cancelled wizard never starts the monitor.
    EXPECT_EQ(amb.monitorLigado, 0);
    // autoWizard stays saved even though the job row was thrown away.
    EXPECT_TRUE(amb.store.Config().AsBoolean("autoWizard")); // saved with the discarded row
}

// Enter presses the page's default button ("Avançar", then "Concluído"), and a folder that cannot be used says
// why under the field.
TEST(JanelaAssistente, EnterPressesTheDefaultButtonAndAnUnusableFolderSaysWhy) {
    Aplicativo();
    Ambiente amb;
    const fs::path kelt = PastaKelt(amb);
    wizard::TFrmWizard janela(amb.Dependencias());
    ASSERT_TRUE(Mostrar(janela));
    auto *avancar = Filho<QPushButton>(janela, "btnAvancar");
    auto *motivo = Filho<QLabel>(janela, "lblMotivoPasta");
    // On the welcome page "Avançar" is the default button, so Enter anywhere in the window presses
    // it.
    EXPECT_TRUE(avancar->isDefault());
    QTest::keyClick(&janela, Qt::Key_Return);
    EXPECT_TRUE(Filho(janela, "painelLateral")->isVisible()) << "Enter went on to the first step";
    EXPECT_FALSE(motivo->isVisible()) << "nothing typed yet";

    auto *pasta = Filho<QLineEdit>(janela, "edtPasta");
    // Each case chooses a product, then types a folder. An empty reason means the folder is
    // accepted and the reason label is hidden.
    struct Caso {
        const char *produto;
        std::string pasta;
        const char *motivo;
    } casos[] = {
        {"rbOrdane", kelt.string(), "A pasta não contém o arquivo ConfigKelt.ini do sistema."},
        {"rbKelt", (amb.dir.path() / "nada").string(), "A pasta não existe ou não pode ser lida."},
        {"rbKelt", kelt.string(), ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.pasta);
        Clicar(janela, c.produto);
        pasta->setFocus();
        // selectAll makes keyClicks replace the previous case's text instead of appending to it.
        pasta->selectAll();
        QTest::keyClicks(pasta, QString::fromStdString(c.pasta));
        EXPECT_EQ(motivo->text(), QString::fromUtf8(c.motivo));
        EXPECT_EQ(motivo->isVisible(), *c.motivo != '\0');
        // The reason is also set as the label's accessible name, so screen readers announce it.
        EXPECT_EQ(motivo->accessibleName(), QString::fromUtf8(c.motivo));
    }
    // Enter in the field: the folder is taken and the wizard goes on.
    QTest::keyClick(pasta, Qt::Key_Return);
    QTest::keyClick(&janela, Qt::Key_Return);
    QTest::keyClick(&janela, Qt::Key_Return);
    auto *concluido = Filho<QPushButton>(janela, "btnConcluido");
    EXPECT_TRUE(concluido->isVisible());
    EXPECT_TRUE(concluido->isDefault());
    EXPECT_FALSE(avancar->isDefault());
}

#ifdef TARVO_EXE

// The password in UTF-8, with a blank and a semicolon. The ini file holds it in Windows-1252, as
// byte E9, so the wizard must convert it before storing it.
const std::string kSenha = "p\xC3\xA9 s3nh@;x"; // "pé s3nh@;x"

// Names in every archive of the folder, once the real readers accepted it.
std::set<std::string> NomesNosArquivos(const fs::path &pasta, std::vector<fs::path> &arquivos) {
    std::set<std::string> nomes;
    for (const auto &e : fs::directory_iterator(pasta)) {
        if (e.path().extension() != ".zip")
            continue;
        arquivos.push_back(e.path());
        for (const auto &n : NamesReadersAccept(e.path()))
            nomes.insert(n);
    }
    return nomes;
}

TEST(JanelaAssistente, OrdaneJobFromTheWindowThenExecutarDumpsWithTheKeptPasswordAndArchivesDumpAndFolder) {
    Aplicativo();
    Ambiente amb;
    ServidorPostgres servidor;
    // Starts the server with role "posto" and the test password; later lines need it running.
    ASSERT_TRUE(servidor.Iniciar("posto", kSenha)) << "the PostgreSQL server did not start";
    servidor.Sql("postgres", "CREATE DATABASE ordane");
    servidor.Sql("ordane", "CREATE TABLE abastecimento (id serial PRIMARY KEY, bomba int, litros numeric(10,3));"
                           "INSERT INTO abastecimento (bomba, litros) SELECT 1 + i % 3, i * 0.75 "
                           "FROM generate_series(1, 300) i;");
    // The job runs the real executable from the program folder, which is where the store's files
    // live.
    fs::copy_file(TARVO_EXE, amb.programa / "TarvoBackup");

    // The product folder as the Kelt installer leaves it: ConfigKelt.ini in Windows-1252 with CRLF lines.
    const fs::path produto = amb.dir.path() / "Ordane Posto";
    fs::create_directories(produto / "dados");
    // The section name and user_name are lowercase, and another section comes first, so the
    // reader's case rules and section choice are exercised.
    WriteFileBytes(produto / "ConfigKelt.ini", "[Geral]\r\nVERSAO=3.1\r\n[database]\r\nSERVER_NAME=127.0.0.1\r\n"
                                               "user_name=posto\r\nDATABASE_NAME=ordane\r\nPASSWORD=p\xE9 s3nh@;x\r\n");
    WriteFileBytes(produto / "dados" / "cadastro.dat", std::string(5000, 'c'));
    WriteFileBytes(produto / "Ordane.exe", "MZ");

    {
        wizard::TFrmWizard janela(amb.Dependencias());
        ASSERT_TRUE(Mostrar(janela));
        Clicar(janela, "btnAvancar");
        Clicar(janela, "rbOrdane");
        auto *pasta = Filho<QLineEdit>(janela, "edtPasta");
        QTest::keyClicks(pasta, QString::fromStdString(produto.string()));
        // Enter leaves the field, and the wizard writes the folder back with a trailing '/'.
        QTest::keyClick(pasta, Qt::Key_Return); // leaving the field writes the folder with its '/'
        EXPECT_EQ(pasta->text().toStdString(), produto.string() + "/");
        Clicar(janela, "btnAvancar");
        Clicar(janela, "btnAvancar"); // "Diário" at 09:00
        auto *descricao = Filho<QLineEdit>(janela, "edtDescricao");
        EXPECT_EQ(descricao->text(), QString::fromUtf8("Backup Ordane criado por: frentista"));
        Clicar(janela, "btnAvancar");
        Clicar(janela, "btnConcluido");
        EXPECT_FALSE(janela.isVisible());
        EXPECT_EQ(janela.result(), QDialog::Accepted);
    }
    // Finishing the wizard starts the monitor exactly once and installs the autostart entry under
    // XDG_CONFIG_HOME.
    EXPECT_EQ(amb.monitorLigado, 1);
    EXPECT_TRUE(fs::exists(amb.dir.path() / "config" / "autostart" / "Tarvo Backup.desktop"));
    auto &t = amb.store.Trabalhos();
    ASSERT_EQ(t.RecordCount(), 1);
    const int32_t id = t.AsInteger("IDTrabalho");
    const fs::path posto = amb.dir.path() / "home" / "Tarvo Backup" / "Posto";
    // The archive name is derived from SERVER_NAME and the product, placed in the Posto folder
    // under HOME.
    EXPECT_EQ(t.AsString("ArquivoSaida"), (posto / "backup-127.0.0.1-ordane.zip").string());
    // Reopening reads the files from disk. The password must not appear in plain text in any of
    // the three data files.
    amb.store.AbrirArquivosDados(false);
    for (const char *f : {"Jobs.xml", "Files.xml", "Senhas.xml"})
        EXPECT_EQ(ReadFileBytes(amb.programa / f).find("s3nh@"), std::string::npos) << f;

    // The job run from the command line (as cron would): its dump gets the kept password alone.
    ASSERT_EQ(std::getenv("PGPASSWORD"), nullptr);
    // Runs from the program folder with a 300-second limit, as a scheduled run would.
    auto r = RunProgram({(amb.programa / "TarvoBackup").string(), "--executar", std::to_string(id)}, amb.programa,
                        std::chrono::seconds(300));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Programa:" + std::string(ServidorPostgres::kBin) + "pg_dump"), std::string::npos) << r.out;
    // No line in the output may report an exit code from the dump.
    EXPECT_EQ(r.out.find("código de saída"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("s3nh@"), std::string::npos) << r.out;

    std::vector<fs::path> arquivos;
    const std::set<std::string> nomes = NomesNosArquivos(posto, arquivos);
    ASSERT_FALSE(arquivos.empty());
    for (const auto &a : arquivos)
        EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex(R"(\d{14}_backup-127\.0\.0\.1-ordane\.zip)")))
            << a;
    // The dump is stored at the archive root, with no folder in its name.
    EXPECT_TRUE(nomes.count("Ordane.backup")) << "the dump, without its folder";
    bool cadastro = false, exe = false, ini = false;
    for (const auto &n : nomes) {
        // Names are matched by substring, so any leading path in front of the product folder is
        // allowed.
        cadastro |= n.find("Ordane Posto/dados/cadastro.dat") != std::string::npos;
        exe |= n.find("Ordane Posto/Ordane.exe") != std::string::npos;
        ini |= n.find("Ordane Posto/ConfigKelt.ini") != std::string::npos;
    }
    std::string todos;
    for (const auto &n : nomes)
        todos += n + "\n";
    EXPECT_TRUE(cadastro && exe && ini) << "the product folder with its subfolders:\n" << todos;

    // The archived dump is a real dump of the database.
    const fs::path extraido = amb.dir.path() / "extraido.backup";
    // Writes out the stored bytes of "Ordane.backup" from whichever archive holds it.
    for (const auto &a : arquivos) {
        const auto nomesDoArquivo = NamesReadersAccept(a);
        if (std::find(nomesDoArquivo.begin(), nomesDoArquivo.end(), "Ordane.backup") != nomesDoArquivo.end())
            WriteFileBytes(extraido, StoredBytes(a, "Ordane.backup"));
    }
    // pg_restore --list only succeeds on a real custom-format dump, and its table of contents must
    // list the table's data.
    auto lista = RunProgram({std::string(ServidorPostgres::kBin) + "pg_restore", "--list", extraido.string()});
    EXPECT_EQ(lista.exitCode, 0) << lista.err;
    EXPECT_NE(lista.out.find("TABLE DATA public abastecimento"), std::string::npos) << lista.out;
}

#endif

} // namespace

// Fontconfig keeps its configuration until the process ends; that is not ours to free.
extern "C" const char *__lsan_default_suppressions() {
    // LeakSanitizer calls this hook to read its suppressions; the library's allocations are
    // excluded from the leak report.
    return "leak:libfontconfig.so\n";
}
