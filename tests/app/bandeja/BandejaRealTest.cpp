// The tray icon in a real system tray (an X server with a tray host, started by scripts/bandeja-xvfb.sh): the
// icon the tray shows turns during a scheduled run and stands still after it, the run's balloon is shown, and a
// single click of the X server's mouse on the icon opens the window.
#include "AplicativoTeste.h"
#include "app/JanelaPrincipal.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

using namespace tarvo;
using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::At;

namespace {

// What the X server shows where the tray placed the icon.
QByteArray PixelsDoIcone(const IconeBandeja &bandeja) {
    const QRect area = bandeja.Geometria();
    const QPixmap imagem =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QImage pixels = imagem.toImage();
    return QCryptographicHash::hash(QByteArrayView(pixels.constBits(), pixels.sizeInBytes()), QCryptographicHash::Sha1);
}

bool BalaoNaTela() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QBalloonTip")
            return true;
    return false;
}

TEST(BandejaReal, TheTrayIconTurnsDuringAScheduledRunAndItsBalloonIsShown) {
    AplicativoDeTeste();
    // The tray host's window can be mapped before it has claimed the tray; on a loaded machine that takes a while.
    ASSERT_TRUE(EsperarAte([] { return IconeBandeja::BandejaDisponivel(); }, std::chrono::seconds(30)))
        << "a tray host must be running";
    tarvo::testing::TempDir pasta;
    std::filesystem::create_directories(pasta.path() / "programa");
    std::filesystem::create_directories(pasta.path() / "origem");
    std::ofstream(pasta.path() / "origem" / "a.txt") << "conteúdo";
    tarvo::testing::FakeClock relogio;
    relogio.Set(2024, 5, 10, 9, 59, 58);
    ConfiguracaoPrincipal c;
    c.pastaPrograma = pasta.path() / "programa";
    c.executavel = "/opt/tarvo/TarvoBackup";
    c.mostrarMensagens = false;
    c.definirPrioridadeOcioso = [] { return true; };
    c.relogio = &relogio;
    std::vector<std::string> baloes;
    TfrmPrincipal janela(std::move(c));
    janela.Bandeja().AoMostrarBalao = [&](const std::string &titulo, const std::string &texto) {
        baloes.push_back(titulo + "|" + texto);
    };

    store::Table &t = janela.Dados().Trabalhos();
    t.Insert();
    t.SetString("Descricao", "Diário");
    t.SetString("ArquivoSaida", (pasta.path() / "backup.zip").string());
    t.SetDateTime("DataProxBak", At(2024, 5, 10, 10));
    t.SetDateTime("Freq_TimeStep", platform::EncodeTime(1, 0, 0, 0));
    // A waited-for before-command keeps the run going for a while, the window handling its events.
    t.SetString("BeforeEvent_ExeFile", "/bin/sleep");
    t.SetString("BeforeEvent_Param", "1.5");
    t.SetBoolean("BeforeEvent_Aguard", true);
    t.Post();
    janela.Dados().AdicionarEntrada((pasta.path() / "origem").string(), true, true, false);
    store::Table &entradas = janela.Dados().Arquivos();
    entradas.Edit();
    entradas.SetString("Mascara", "*.*");
    entradas.Post();

    janela.DefinirModoInicio(true); // "/autorun": the tray icon alone
    janela.AppStart();
    ASSERT_TRUE(EsperarAte([&] { return janela.Bandeja().Geometria().width() > 0; }, std::chrono::seconds(10)))
        << "the tray host did not take the icon";

    // While the run goes on, what the tray shows is sampled from the screen.
    std::set<QByteArray> vistos;
    bool animou = false;
    QTimer amostra;
    amostra.setInterval(15);
    QObject::connect(&amostra, &QTimer::timeout, [&] {
        if (!janela.Bandeja().Animando())
            return;
        animou = true;
        vistos.insert(PixelsDoIcone(janela.Bandeja()));
    });
    amostra.start();
    relogio.Set(2024, 5, 10, 10, 0, 1);
    ASSERT_TRUE(
        EsperarAte([&] { return janela.Log().Texto().find("FIM") != std::string::npos; }, std::chrono::seconds(60)))
        << janela.Log().Texto();
    amostra.stop();
    EXPECT_TRUE(animou);
    EXPECT_GE(vistos.size(), 2u) << "the icon in the tray changed frames during the run";

    // After the run the icon stands still. (Its pixels are not compared here: the run's balloon may open
    // over the tray.)
    EXPECT_FALSE(janela.Bandeja().Animando());
    const int quadro = janela.Bandeja().QuadroAtual();
    EsperarAte([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(janela.Bandeja().QuadroAtual(), quadro);

    // The run's start and its end with the outcome.
    EXPECT_NE(std::find(baloes.begin(), baloes.end(), "Diário|Efetuando backup agendado..."), baloes.end());
    EXPECT_TRUE(EsperarAte(
        [&] { return std::find(baloes.begin(), baloes.end(), "Diário|Backup concluído com sucesso.") != baloes.end(); },
        std::chrono::seconds(5)))
        << "the run's end is told: " << ::testing::PrintToString(baloes);
    EXPECT_TRUE(EsperarAte(BalaoNaTela, std::chrono::seconds(5))) << "the balloon is on the screen";

    // The tooltip the tray shows: the last outcome and the next backup.
    EXPECT_TRUE(EsperarAte(
        [&] {
            const QString dica = janela.Bandeja().Dica();
            return dica.contains(QString::fromUtf8("Último backup: Diário – ok (")) &&
                   dica.contains(QStringLiteral("Próximo backup: 10/05/2024 11:00:00"));
        },
        std::chrono::seconds(5)))
        << janela.Bandeja().Dica().toStdString();

    // One click of the mouse on the icon where the tray shows it (the balloon put away first, so that nothing
    // lies over the tray): the window opens.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QByteArray(w->metaObject()->className()) == "QBalloonTip")
            w->hide();
    EsperarAte([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_FALSE(janela.isVisible()) << "/autorun starts with the tray icon alone";
    const QPoint centro = janela.Bandeja().Geometria().center();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centro.x()),
                                 QString::number(centro.y()), QStringLiteral("click"), QStringLiteral("1")}),
              0)
        << "xdotool moves and clicks the X server's mouse";
    EXPECT_TRUE(EsperarAte([&] { return janela.isVisible(); }, std::chrono::seconds(10)))
        << "a single click on the tray icon opens the window";
}

} // namespace
