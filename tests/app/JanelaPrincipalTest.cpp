/*
 * These tests cover the main window, TfrmPrincipal, each built over its own temporary program
 * folder: its caption, size, start-up log line, closing to the tray, the limits on balloons, the
 * data files written on exit, a data file that cannot be read, the start-with-the-session switch,
 * and the tray menu and its animation. The fixture builds every window through Criar. Criar counts
 * the calls to the idle-priority hook and records balloons instead of showing them, so the tests
 * check those recorded values. SetUp removes any autostart entry first, so each test begins with
 * the switch off.
 */
#include "app/JanelaPrincipal.h"

#include "AplicativoTeste.h"
#include "app/TextosAplicativo.h"
#include "platform/Autostart.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <regex>

using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// One balloon as the tray hook received it, title and text unchanged.
struct Balao {
    std::string titulo, texto;
};

class JanelaPrincipalTest : public ::testing::Test {
protected:
    // AplicativoDeTeste runs before any window is built; the autostart entry is deleted so that
    // every test sees the switch unchecked at creation.
    void SetUp() override {
        AplicativoDeTeste();
        std::filesystem::remove(tarvo::platform::AutostartEntryPath(kTituloAplicativo));
    }

    // The fixed executable path is what the autostart test later matches in the entry's Exec line.
    std::unique_ptr<TfrmPrincipal> Criar() {
        ConfiguracaoPrincipal c;
        c.pastaPrograma = pasta.path();
        c.executavel = "/opt/tarvo/TarvoBackup";
        c.mostrarMensagens = false;
        // The hook only counts its calls; the creation test expects exactly one call during
        // construction.
        c.definirPrioridadeOcioso = [this] {
            ++chamadasPrioridade;
            return true;
        };
        auto janela = std::make_unique<TfrmPrincipal>(std::move(c));
        // The hook is set after the constructor returns, so a balloon raised inside the
        // constructor would not be recorded.
        janela->Bandeja().AoMostrarBalao = [this](const std::string &t, const std::string &x) {
            baloes.push_back({t, x});
        };
        return janela;
    }

    TempDir pasta;
    int chamadasPrioridade = 0;
    std::vector<Balao> baloes;
};

TEST_F(JanelaPrincipalTest, CreationSetsCaptionSizePriorityAndFirstLogLine) {
    auto janela = Criar();
    // The caption has two blanks before the version, while the closing balloon's title below has
    // one.
    EXPECT_EQ(janela->windowTitle().toStdString(), "Tarvo Backup  1.4.3.2"); // two blanks
    EXPECT_EQ(janela->size(), QSize(740, 640));
    EXPECT_EQ(chamadasPrioridade, 1);
    // The time part is optional and the line must end in CR LF; the log file must hold exactly
    // these bytes.
    const std::regex linha(R"(\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?: Software de Backup iniciado\.\r\n)");
    EXPECT_TRUE(std::regex_match(janela->Log().Texto(), linha)) << janela->Log().Texto();
    EXPECT_EQ(ReadFileBytes(pasta / "TarvoBackup.log"), janela->Log().Texto());
    EXPECT_EQ(janela->Barra().TextoMensagem().text().toStdString(), "Software de Backup iniciado.");
    EXPECT_TRUE(janela->JanelaLog().toPlainText().endsWith("Software de Backup iniciado."));
    EXPECT_TRUE(janela->JanelaLog().isReadOnly());
    EXPECT_FALSE(janela->Bandeja().Visivel()) << "hidden until the window is shown";
}

TEST_F(JanelaPrincipalTest, ClosingHidesAndShowsTheNoticeOnlyOnce) {
    auto janela = Criar();
    // A manual start keeps the icon hidden until ExibirJanela shows the window.
    janela->DefinirModoInicio(false);
    janela->AppStart();
    janela->ExibirJanela();
    ASSERT_TRUE(janela->Bandeja().Visivel());
    // Two refused closes give only one balloon, because AvisoFechamentoMostrado stays set after
    // the first.
    EXPECT_FALSE(janela->close()) << "the close is refused";
    EXPECT_FALSE(janela->close());
    EXPECT_FALSE(janela->isVisible() && !janela->isMinimized()) << "hidden or minimized";
    ASSERT_EQ(baloes.size(), 1u);
    EXPECT_EQ(baloes[0].titulo, "Tarvo Backup 1.4.3.2"); // one blank
    // Bare CR characters serve as line breaks in the balloon text.
    EXPECT_EQ(baloes[0].texto, "\rO aplicativo ainda está ativo.\r\rPara finalizá-lo, clique com o botão direito\r"
                               "do mouse neste ícone e escolha \"Sair\" no menu\rcorrespondente.");
    EXPECT_TRUE(janela->AvisoFechamentoMostrado());
    janela->RestaurarDaBandeja();
    EXPECT_TRUE(janela->isVisible());
    EXPECT_FALSE(janela->isMinimized());
}

TEST_F(JanelaPrincipalTest, BalloonsAreCutInCharactersAndDroppedWithoutTheIcon) {
    auto janela = Criar();
    janela->MostrarBalao("título", "texto");
    EXPECT_TRUE(baloes.empty()) << "the icon is not shown yet";
    janela->DefinirModoInicio(true); // an automatic start shows the icon at once
    EXPECT_TRUE(janela->Bandeja().Visivel());
    std::string titulo;
    // 70 copies of "ã" take 140 bytes in UTF-8; the expected title is 63 characters, or 126 bytes,
    // so the cut counts characters, not bytes.
    for (int i = 0; i < 70; ++i)
        titulo += "ã";
    janela->MostrarBalao(titulo, std::string(300, 'x'));
    ASSERT_EQ(baloes.size(), 1u);
    EXPECT_EQ(baloes[0].titulo.size(), 63u * 2);
    EXPECT_EQ(baloes[0].texto, std::string(255, 'x'));
    // With the icon hidden the balloon is dropped and the count stays at 1.
    janela->Bandeja().Ocultar();
    janela->MostrarBalao("a", "b");
    EXPECT_EQ(baloes.size(), 1u);
}

TEST_F(JanelaPrincipalTest, SairInAnEmptyFolderWritesTheThreeFilesWithFullFieldLists) {
    auto janela = Criar();
    janela->Sair1Click();
    EXPECT_TRUE(janela->Encerrando());
    // The regex gathers attrname values in document order, so each list must match both the names
    // and their order; an empty ROWDATA means no rows.
    const std::pair<const char *, std::vector<std::string>> arquivos[] = {
        {"Jobs.xml",
         {"Descricao", "DataUltimoBak", "DataProxBak", "IDTrabalho", "ArquivoSaida", "Freq_Count", "Freq_Unidade",
          "Freq_TimeStep", "Freq_TypeIndex", "BeforeEvent_ExeFile", "BeforeEvent_Param", "BeforeEvent_Aguard",
          "AfterEvent_ExeFile", "AfterEvent_Param", "AfterEvent_Aguard", "FileAttrib_Week", "BurnDuplicate",
          "FileMaxCount"}},
        {"Files.xml", {"IDTrabalho", "CaminhoArquivo", "isPasta", "SubPastas", "Progresso", "Mascara"}},
        {"Config.xml",
         {"emailDestin", "emailRemet", "emailAssunto", "emailTexto", "smtpHost", "smtpUsuario", "smtpSenha",
          "emailAutoEnviar", "ftpHost", "ftpUsuario", "ftpSenha", "ftpPorta", "ftpAutoEnviar", "ftpHostDir",
          "autoWizard", "smtpPorta"}},
    };
    for (const auto &[nome, campos] : arquivos) {
        const std::string xml = ReadFileBytes(pasta / nome);
        std::vector<std::string> encontrados;
        const std::regex campo(R"re(<FIELD attrname="([^"]+)")re");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), campo); it != std::sregex_iterator(); ++it)
            encontrados.push_back((*it)[1]);
        EXPECT_EQ(encontrados, campos) << nome;
        EXPECT_NE(xml.find("<ROWDATA></ROWDATA>"), std::string::npos) << nome;
    }
    EXPECT_NE(ReadFileBytes(pasta / "TarvoBackup.log").find("Software de Backup iniciado."), std::string::npos);
    // After Sair1Click the window is ending, so close is accepted, unlike in the closing test.
    EXPECT_TRUE(janela->close()) << "while ending, the window may close";
}

TEST_F(JanelaPrincipalTest, UnreadableDataFileIsReportedKeptAndTheProgramStillStarts) {
    // An empty Jobs.xml leaves the jobs table inactive; the file is left as it was while Files.xml
    // is still written.
    WriteFileBytes(pasta / "Jobs.xml", "");
    auto janela = Criar();
    EXPECT_FALSE(janela->Dados().Trabalhos().Active());
    const std::string log = janela->Log().Texto();
    // The first ": " ends the date stamp, so the start-up message starting two characters later
    // proves it is the first line.
    EXPECT_EQ(log.find("Software de Backup iniciado."), log.find(": ") + 2) << "the start-up line comes first";
    EXPECT_NE(log.find("Missing data provider or data packet"), std::string::npos) << log;
    janela->Sair1Click();
    EXPECT_EQ(ReadFileBytes(pasta / "Jobs.xml"), "") << "never overwritten";
    EXPECT_TRUE(std::filesystem::exists(pasta / "Files.xml"));
}

TEST_F(JanelaPrincipalTest, StartWithTheSystemSwitchWritesAndRemovesTheEntry) {
    // Two windows are built in turn: the first switches the entry on, and the second must read it
    // back when it is created.
    const auto entrada = tarvo::platform::AutostartEntryPath(kTituloAplicativo);
    {
        auto janela = Criar();
        QAction &item = janela->Bandeja().IniciarjuntocomoWindows1();
        EXPECT_TRUE(item.isCheckable());
        EXPECT_FALSE(item.isChecked());
        item.trigger(); // flips the check mark, then the handler follows it
        EXPECT_TRUE(item.isChecked());
        ASSERT_TRUE(std::filesystem::exists(entrada));
        // The executable is quoted and followed by /autorun.
        EXPECT_NE(ReadFileBytes(entrada).find("Exec=\"/opt/tarvo/TarvoBackup\" /autorun\n"), std::string::npos);
    }
    {
        auto janela = Criar();
        QAction &item = janela->Bandeja().IniciarjuntocomoWindows1();
        EXPECT_TRUE(item.isChecked()) << "the next start follows the entry";
        item.trigger();
        EXPECT_FALSE(std::filesystem::exists(entrada));
    }
}

TEST_F(JanelaPrincipalTest, TrayMenuOrderAndAnimation) {
    auto janela = Criar();
    const auto acoes = janela->Bandeja().Menu().actions();
    // Seven actions: five commands and two separators.
    ASSERT_EQ(acoes.size(), 7);
    EXPECT_EQ(acoes[0]->text().toStdString(), "Abrir");
    EXPECT_EQ(acoes[1]->text().toStdString(), "Fazer backup agora");
    EXPECT_EQ(acoes[2]->text().toStdString(), "Pausar agendamento");
    EXPECT_TRUE(acoes[3]->isSeparator());
    EXPECT_EQ(acoes[4]->text().toStdString(), "Iniciar com a sessão"); // no Windows here
    EXPECT_TRUE(acoes[5]->isSeparator());
    EXPECT_EQ(acoes[6]->text().toStdString(), "Sair");

    IconeBandeja &bandeja = janela->Bandeja();
    EXPECT_EQ(bandeja.QuadroAtual(), 0);
    bandeja.DefinirAnimacao(true);
    // Waiting, up to five seconds, until the frame reaches 2 shows that the timer advanced it at
    // least twice.
    EXPECT_TRUE(EsperarAte([&] { return bandeja.QuadroAtual() >= 2; }, std::chrono::seconds(5)));
    bandeja.DefinirAnimacao(false);
    const int parado = bandeja.QuadroAtual();
    // The predicate never succeeds, so this only lets 120 ms pass; a running animation would have
    // moved the frame.
    EsperarAte([] { return false; }, std::chrono::milliseconds(120));
    EXPECT_EQ(bandeja.QuadroAtual(), parado) << "stopping keeps the frame";
    EXPECT_FALSE(bandeja.Animando());
}

} // namespace
