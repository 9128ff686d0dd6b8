// "Histórico" shows the earlier runs from the log's history as well as this program's lines, newest at the end,
// and reads no more than its bound of a history file however large it has grown.
#include "JanelaTeste.h"
#include "app/LeituraHistorico.h"

#include <gtest/gtest.h>

using namespace tarvo::app;
using namespace tarvo::app::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(HistoricoJanelaTest, HistoricoShowsEarlierRunsOldestFirstAndThisProgramsLinesLast) {
    JanelaTeste t;
    const auto historico = t.pasta() / "TarvoBackup-historico.log";
    const auto anterior = t.pasta() / "TarvoBackup-historico.1.log";
    ASSERT_TRUE(std::filesystem::exists(historico));
    // Two earlier runs, in the log's Windows-1252: one in the rotated file, one before this start.
    WriteFileBytes(anterior, "01/12/2025 03:00:00: Descri\xE7\xE3o do backup: \"Antigo\"\r\n");
    WriteFileBytes(historico,
                   "08/12/2025 03:00:00: Descri\xE7\xE3o do backup: \"Ontem\"\r\n" + ReadFileBytes(historico));

    t.Clicar(t.janela().Faixa().btnHistor);
    const QString texto = t.janela().JanelaLog().toPlainText();
    const qsizetype antigo = texto.indexOf(QString::fromUtf8("Descrição do backup: \"Antigo\""));
    const qsizetype ontem = texto.indexOf(QString::fromUtf8("Descrição do backup: \"Ontem\""));
    const qsizetype agora = texto.indexOf(QStringLiteral("Software de Backup iniciado."));
    EXPECT_GE(antigo, 0) << texto.toStdString();
    EXPECT_GT(ontem, antigo);
    EXPECT_GT(agora, ontem);
    EXPECT_FALSE(texto.contains(QLatin1Char('\r')));

    // Lines written while it is shown join at the end.
    t.janela().Log().AdicionarLog("depois", 0);
    EXPECT_TRUE(t.janela().JanelaLog().toPlainText().endsWith(QStringLiteral("depois")));
}

TEST(HistoricoJanelaTest, AHugeHistoryIsReadOnlyToItsBoundFromAWholeLine) {
    tarvo::testing::TempDir pasta;
    std::string linhas;
    for (int i = 0; linhas.size() < 300000; ++i)
        linhas += "linha " + std::to_string(i) + "\r\n";
    WriteFileBytes(pasta / "TarvoBackup-historico.1.log", linhas);
    WriteFileBytes(pasta / "TarvoBackup-historico.log", linhas + "ultima\r\n");
    const std::string lido = LerHistorico(pasta / "TarvoBackup.log", 100000);
    EXPECT_LE(lido.size(), 100000u);
    EXPECT_EQ(lido.rfind("linha ", 0), 0u) << lido.substr(0, 40);
    EXPECT_TRUE(lido.ends_with("ultima\n"));

    // A link in the history's place is not read; no history is an empty text.
    std::filesystem::remove(pasta / "TarvoBackup-historico.log");
    std::filesystem::remove(pasta / "TarvoBackup-historico.1.log");
    EXPECT_EQ(LerHistorico(pasta / "TarvoBackup.log"), "");
    WriteFileBytes(pasta / "segredo.txt", "segredo\r\n");
    std::filesystem::create_symlink(pasta / "segredo.txt", pasta / "TarvoBackup-historico.log");
    EXPECT_EQ(LerHistorico(pasta / "TarvoBackup.log"), "");
}

} // namespace
