/*
 * JanelaTeste builds a main window over its own temporary folder, wired to the test's clock and
 * dialog doubles, then shows it and makes it active. It lets tests drive the window as a user
 * would and read back what it saved. Clicar, Digitar and Teclar send real mouse and key events and
 * process pending events around them, so the handlers have run before the test checks anything.
 * LerArquivo opens a separate JobStore on the same folder, independent of the window's own tables.
 */
#include "JanelaTeste.h"

#include <QApplication>
#include <QLineEdit>

namespace tarvo::app::testing {

JanelaTeste::JanelaTeste() {
    AplicativoDeTeste();
    ConfiguracaoPrincipal c;
    c.pastaPrograma = pasta_.path();
    c.executavel = "/opt/tarvo/TarvoBackup";
    c.mostrarMensagens = false;
    c.definirPrioridadeOcioso = [] { return true; };
    c.relogio = &relogio;
    c.dialogos = &dialogos;
    janela_ = std::make_unique<TfrmPrincipal>(std::move(c));
    // Each rescheduling request is only counted, in reagendamentos.
    janela_->DefinirReagendamento([this] { ++reagendamentos; });
    // The window is shown and made the active window so that focus and key events reach its
    // widgets.
    janela_->show();
    janela_->activateWindow();
    QApplication::setActiveWindow(janela_.get());
    QCoreApplication::processEvents();
}

JanelaTeste::~JanelaTeste() {
    janela_->FecharTabelas();
}

// The separate store is read in physical order, so rows come back in file order rather than in the
// window's sort; each row maps a field name to its string value.
std::vector<Linha> JanelaTeste::LerArquivo(const std::string &arquivo) const {
    store::JobStore leitura(pasta_.path());
    leitura.AbrirArquivosDados(true);
    leitura.UsarOrdemFisica(true);
    std::vector<Linha> linhas;
    const auto ler = [&linhas](store::Table &t) {
        for (t.First(); !t.Eof(); t.Next()) {
            Linha l;
            for (const store::FieldDef &f : t.Fields())
                l[f.name] = t.AsString(f.name);
            linhas.push_back(std::move(l));
        }
    };
    // Any name other than these three, such as Files.xml, falls to the last branch.
    if (arquivo == "Jobs.xml") {
        ler(leitura.Trabalhos());
    } else if (arquivo == "Config.xml") {
        ler(leitura.Config());
    } else if (arquivo == "Destinos.xml") {
        ler(leitura.Destinos());
    } else {
        // Every job's entries, job after job.
        store::Table &t = leitura.Trabalhos();
        for (t.First(); !t.Eof(); t.Next())
            ler(leitura.Arquivos());
    }
    return linhas;
}

void JanelaTeste::Clicar(QAbstractButton *botao) {
    FaixaComandos &f = janela_->Faixa();
    // The email, FTP and S3 buttons are on the settings tab and every other ribbon button on the
    // backup tab; that tab is selected first so the button is on screen when clicked. Buttons
    // outside the ribbon are clicked as they are.
    if (f.isAncestorOf(botao))
        f.abas->setCurrentIndex(botao == f.BtnConfigEmail || botao == f.BtnFTP || botao == f.BtnS3
                                    ? FaixaComandos::AbaConfiguracoes
                                    : FaixaComandos::AbaBackup);
    QCoreApplication::processEvents();
    QTest::mouseClick(botao, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// The destination is queued as the answer to the next save dialog; the returned ID comes from the
// current row of Trabalhos, which must be the new job after the click.
int32_t JanelaTeste::NovoTrabalho(const QString &destino) {
    dialogos.salvar.push_back(destino);
    Clicar(janela_->Faixa().btnNovo);
    return dados().Trabalhos().AsInteger("IDTrabalho");
}

void JanelaTeste::Teclar(QWidget *campo, const QString &texto) {
    for (const QChar c : texto) {
        // Non-ASCII characters go out as a press and release with Key_unknown and the character as
        // the event text.
        if (c.unicode() < 128) {
            QTest::keyClick(campo, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, campo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// The existing content is replaced: Ctrl+A selects it, Backspace clears it, the text is typed, and
// Tab moves focus away as a user ending the edit would.
void JanelaTeste::Digitar(QWidget *campo, const QString &texto) {
    campo->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClick(campo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(campo, Qt::Key_Backspace);
    Teclar(campo, texto);
    QTest::keyClick(campo, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

} // namespace tarvo::app::testing
