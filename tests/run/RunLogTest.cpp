// The run log: exact lines, status-bar echo, and the log file kept equal to the whole text.
#include "run/RunLog.h"
#include "run/RunLogHistorico.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::run {
namespace {

using platform::TDateTime;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

using testing::At;
using testing::FakeClock;
const TDateTime kInicioRelogio = At(2024, 3, 15, 14, 30, 5, 250);

class FakeLogView final : public LogView {
public:
    void LinhaAdicionada(const std::string &linha) override { linhas.push_back(linha); }
    void LogLimpo() override { ++limpezas; }
    void TextoStatus(const std::string &mensagem) override { status.push_back(mensagem); }

    std::vector<std::string> linhas;
    std::vector<std::string> status;
    int limpezas = 0;
};

std::string Stamp(TDateTime t) {
    return platform::FormatShortDate(t) + " " + platform::FormatLongTime(t);
}

class RunLogTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = dir / "TarvoBackup.log";
    FakeClock clock{kInicioRelogio};
    FakeLogView view;
    RunLog log{file, clock};

    void SetUp() override { log.SetView(&view); }

    std::string FileAsUtf8() const { return platform::ToUtf8(ReadFileBytes(file), platform::CodePage::Windows1252); }
};

TEST_F(RunLogTest, LinesCarryStampPrefixAndMessageAndEchoTheBareMessage) {
    struct Case {
        int nivel;
        std::string mensagem;
        std::string prefixo;
    };
    const std::vector<Case> cases = {
        {0, "Software de Backup iniciado.", ""},
        {1, "Compactando para o arquivo: /b/x.zip", "|    "},
        {2, "Efetuando backup da pasta: /dados(*.doc,*.xls)", "|    |   "},
        {3, "[+] Adicionando novo arquivo: /dados/a.doc", "|    |    |   "},
        {2, "", "|    |   "}, // an empty message above level 0 still gives a line and empties the status
    };
    std::string expectedText;
    for (const Case &c : cases) {
        log.AdicionarLog(c.mensagem, c.nivel);
        const std::string line = Stamp(clock.now) + ": " + c.prefixo + c.mensagem;
        EXPECT_EQ(view.linhas.back(), line);
        EXPECT_EQ(view.status.back(), c.mensagem);
        expectedText += line + "\r\n";
    }
    EXPECT_EQ(log.Texto(), expectedText);
    EXPECT_EQ(view.status.size(), cases.size());
}

TEST_F(RunLogTest, SeparatorIsALoneCarriageReturnAndLeavesTheStatusAlone) {
    log.AdicionarLog("antes", 1);
    log.AdicionarLog("", 0);
    ASSERT_EQ(view.linhas.size(), 2u);
    EXPECT_EQ(view.linhas[1], "\r");
    EXPECT_EQ(view.status, std::vector<std::string>{"antes"});
    EXPECT_EQ(log.Texto(), Stamp(clock.now) + ": |    antes\r\n\r\r\n");
}

TEST_F(RunLogTest, StampIsTheDateAloneExactlyAtMidnight) {
    struct Case {
        platform::DateParts at;
        bool dateAlone;
    };
    const std::vector<Case> cases = {
        {{2024, 3, 15, 0, 0, 0, 0}, true},
        {{2024, 3, 15, 0, 0, 0, 999}, true}, // exact to the second
        {{2024, 3, 15, 0, 0, 1, 0}, false},
        {{2024, 3, 14, 23, 59, 59, 999}, false},
    };
    for (const Case &c : cases) {
        clock.now = platform::EncodeDateTime(c.at);
        log.AdicionarLog("m", 0);
        const std::string stamp = c.dateAlone ? platform::FormatShortDate(clock.now) : Stamp(clock.now);
        EXPECT_EQ(view.linhas.back(), stamp + ": m") << c.at.hour << ":" << c.at.second << "." << c.at.millisecond;
    }
}

TEST_F(RunLogTest, LevelsOutsideZeroToThreeAreRejectedAndLogNothing) {
    for (int nivel : {-1, 4, 100}) {
        EXPECT_THROW(log.AdicionarLog("x", nivel), std::invalid_argument);
        EXPECT_THROW(log.AdicionarLog("", nivel), std::invalid_argument);
    }
    EXPECT_EQ(log.Texto(), "");
    EXPECT_TRUE(view.linhas.empty());
    EXPECT_TRUE(view.status.empty());
}

TEST_F(RunLogTest, FileHoldsTheWholeTextAfterEveryChange) {
    WriteFileBytes(file, "linhas de uma execução anterior\r\n");
    log.AdicionarLog("Software de Backup iniciado.", 0);
    EXPECT_EQ(FileAsUtf8(), log.Texto()); // the earlier start's content is gone
    log.AdicionarLog("", 0);
    log.AdicionarLog("- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ", 0);
    log.AdicionarLog("Executando EVENTO automático antes do backup.", 1);
    EXPECT_EQ(FileAsUtf8(), log.Texto());

    log.Limpar();
    EXPECT_EQ(view.limpezas, 1);
    EXPECT_EQ(log.Texto(), "");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    log.AdicionarLog("", 0);
    log.AdicionarLog("<Agendado>", 0);
    EXPECT_EQ(FileAsUtf8(), log.Texto());
    EXPECT_EQ(ReadFileBytes(file).substr(0, 3), "\r\r\n");
}

TEST_F(RunLogTest, FileIsWindows1252WithCrLf) {
    clock.now = platform::EncodeDateTime({2024, 3, 15, 0, 0, 0, 0});
    log.AdicionarLog(">>> CANCELADO PELO USUÁRIO ! <<<", 0);
    log.AdicionarLog("Próximo", 1);
    const std::string date = platform::FormatShortDate(clock.now);
    EXPECT_EQ(ReadFileBytes(file), date + ": >>> CANCELADO PELO USU\xC1RIO ! <<<\r\n" + date + ": |    Pr\xF3ximo\r\n");
}

TEST_F(RunLogTest, EveryRunStaysInTheHistoryBesideTheLog) {
    log.AdicionarLog("primeira execução", 0);
    log.Limpar(); // a scheduled run empties the log
    log.AdicionarLog("segunda execução", 0);
    {
        RunLog seguinte(file, clock); // the next --executar: another process, another log
        seguinte.AdicionarLog("terceira execução", 0);
    }
    const std::string s = Stamp(clock.now);
    EXPECT_EQ(FileAsUtf8(), s + ": terceira execução\r\n"); // the log file itself as before
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), s + ": primeira execu\xE7\xE3o\r\n" + s +
                                                                    ": segunda execu\xE7\xE3o\r\n" + s +
                                                                    ": terceira execu\xE7\xE3o\r\n");
}

TEST(RunLogHistoricoBound, PastItsBoundTheHistoryStartsAnewKeepingOnePredecessor) {
    TempDir dir;
    RunLogHistorico historico(dir / "TarvoBackup.log", 100);
    auto linha = [](int i) { return "linha " + std::to_string(i) + std::string(24, '.') + "\r\n"; }; // 32 bytes
    for (int i = 0; i < 10; ++i)
        historico.Acrescentar(linha(i));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), linha(9));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.1.log"), linha(6) + linha(7) + linha(8));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST(RunLogFileFailure, UnwritableFileNeverStopsTheCallerAndIsRepairedOnceWritable) {
    TempDir dir;
    const std::filesystem::path folder = dir / "ainda-nao-existe";
    FakeClock clock{kInicioRelogio};
    RunLog log(folder / "TarvoBackup.log", clock);
    EXPECT_NO_THROW(log.AdicionarLog("primeira", 0));
    EXPECT_NO_THROW(log.AdicionarLog("segunda", 1));
    EXPECT_NO_THROW(log.Limpar());
    EXPECT_NO_THROW(log.AdicionarLog("terceira", 2));
    EXPECT_EQ(log.Texto(), Stamp(clock.now) + ": |    |   terceira\r\n");

    std::filesystem::create_directory(folder);
    for (int i = 0; i < 20; ++i)
        log.AdicionarLog("linha " + std::to_string(i), 3);
    EXPECT_EQ(ReadFileBytes(folder / "TarvoBackup.log"), log.Texto());
}

TEST(RunLogHeavy, HundredThousandLinesKeepTheFileEqualToTheText) {
    TempDir dir;
    FakeClock clock{kInicioRelogio};
    RunLog log(dir / "TarvoBackup.log", clock);
    for (int i = 0; i < 100000; ++i) {
        clock.now = platform::FromMilliseconds(platform::ToMilliseconds(clock.now) + 7);
        log.AdicionarLog("[+] Adicionando novo arquivo: /dados/pasta/arquivo" + std::to_string(i) + ".txt", 3);
    }
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup.log"), log.Texto());
}

} // namespace
} // namespace tarvo::run
