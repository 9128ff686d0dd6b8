// The run log: exact lines, status-bar echo, and the log file kept equal to the whole text.
#include "run/RunLog.h"
#include "run/HistoricoLog.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "support/FakeClock.h"
#include "support/FakeLogView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
using testing::FakeLogView;
// The clock starts at 14:30:05.250, away from midnight, so every line stamped at it carries both
// date and time.
const TDateTime kInicioRelogio = At(2024, 3, 15, 14, 30, 5, 250);

// The stamp a line gets at any moment that is not exactly midnight: the short date, a space, then
// the long time.
std::string Stamp(TDateTime t) {
    return platform::FormatShortDate(t) + " " + platform::FormatLongTime(t);
}

// Each test gets a fresh log file in its own temporary folder, a clock that moves only when a test
// sets it, and a view that records the lines, status texts and clears it is sent.
class RunLogTest : public ::testing::Test {
protected:
    TempDir dir;
    // `file` is built from `dir`, so `dir` must stay declared above it; members are initialised in
    // declaration order.
    std::filesystem::path file = dir / "TarvoBackup.log";
    FakeClock clock{kInicioRelogio};
    FakeLogView view;
    RunLog log{file, clock};

    // The view is attached before any test body runs, so it sees every line from the first call.
    void SetUp() override { log.SetView(&view); }

    // The file is written in Windows-1252, so it is converted back to UTF-8 before it is compared
    // with `Texto()`.
    std::string FileAsUtf8() const { return platform::ToUtf8(ReadFileBytes(file), platform::CodePage::Windows1252); }
};

// Level n puts n bar prefixes between the stamp and the message. The view gets the stamped line,
// while the status gets only the message. The text gains the stamped line ended by CR LF.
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
    // One status echo per case shows that the empty level-2 message was echoed too.
    EXPECT_EQ(view.status.size(), cases.size());
}

// An empty message at level 0 is a separator. The view shows a bare "\r" with no stamp and the
// status is not touched. The text gains "\r" plus the usual CR LF, so the line is "\r\r\n".
TEST_F(RunLogTest, SeparatorIsALoneCarriageReturnAndLeavesTheStatusAlone) {
    log.AdicionarLog("antes", 1);
    log.AdicionarLog("", 0);
    ASSERT_EQ(view.linhas.size(), 2u);
    EXPECT_EQ(view.linhas[1], "\r");
    EXPECT_EQ(view.status, std::vector<std::string>{"antes"});
    EXPECT_EQ(log.Texto(), Stamp(clock.now) + ": |    antes\r\n\r\r\n");
}

// The stamp drops the time only when hours, minutes and seconds are all zero. Milliseconds are
// ignored, so 00:00:00.999 still shows the date alone, while 00:00:01.000 does not.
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

// A bad level throws before anything is written, even with an empty message. So the separator path
// cannot bypass the check, and the text, lines and status all stay empty.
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
    // Content left by an earlier start is replaced on the first write, not appended to.
    WriteFileBytes(file, "linhas de uma execução anterior\r\n");
    log.AdicionarLog("Software de Backup iniciado.", 0);
    EXPECT_EQ(FileAsUtf8(), log.Texto()); // the earlier start's content is gone
    log.AdicionarLog("", 0);
    log.AdicionarLog("- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ", 0);
    log.AdicionarLog("Executando EVENTO automático antes do backup.", 1);
    EXPECT_EQ(FileAsUtf8(), log.Texto());

    // Clearing empties the text and tells the view once. It leaves the file in place at zero bytes
    // rather than deleting it.
    log.Limpar();
    EXPECT_EQ(view.limpezas, 1);
    EXPECT_EQ(log.Texto(), "");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 0u);

    log.AdicionarLog("", 0);
    log.AdicionarLog("<Agendado>", 0);
    EXPECT_EQ(FileAsUtf8(), log.Texto());
    // After a clear, the file starts with the separator written right after it.
    EXPECT_EQ(ReadFileBytes(file).substr(0, 3), "\r\r\n");
}

TEST_F(RunLogTest, FileIsWindows1252WithCrLf) {
    // At midnight the stamp is the date alone, which keeps the expected bytes short. 'Á' and 'ó'
    // each become a single Windows-1252 byte.
    clock.now = platform::EncodeDateTime({2024, 3, 15, 0, 0, 0, 0});
    log.AdicionarLog(">>> CANCELADO PELO USUÁRIO ! <<<", 0);
    log.AdicionarLog("Próximo", 1);
    const std::string date = platform::FormatShortDate(clock.now);
    EXPECT_EQ(ReadFileBytes(file), date + ": >>> CANCELADO PELO USU\xC1RIO ! <<<\r\n" + date + ": |    Pr\xF3ximo\r\n");
}

// The history file beside the log keeps every line across a clear and across a second RunLog on
// the same path. The log file itself holds only what the latest RunLog wrote.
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

// Inside a Lote the view still gets each line at once, but the files get them only in groups. The
// loop logs 1000-character lines until at least kMaxBytesLote bytes are pending, which forces one
// group out. The file must then be a prefix of the text that ends on a line boundary.
TEST_F(RunLogTest, InsideALoteTheFilesGetTheLinesInGroupsAndAllOfThemAtItsEnd) {
    log.AdicionarLog("antes", 0);
    const std::filesystem::path historico = dir / "TarvoBackup-historico.log";
    {
        RunLog::Lote lote(log);
        RunLog::Lote interno(log); // nested: only the last one to end writes
        log.AdicionarLog("arquivo 1", 3);
        // Two view lines: "antes", logged before the Lote, and "arquivo 1".
        EXPECT_EQ(view.linhas.size(), 2u); // the view at once
        EXPECT_EQ(FileAsUtf8(), Stamp(clock.now) + ": antes\r\n");
        // A group ends at its byte bound: what was logged up to there is in both files, whole lines only.
        const std::string longa(1000, 'x');
        for (size_t escritos = 0; escritos < RunLog::kMaxBytesLote; escritos += longa.size())
            log.AdicionarLog(longa, 3);
        const std::string noArquivo = FileAsUtf8();
        EXPECT_GE(noArquivo.size(), RunLog::kMaxBytesLote);
        EXPECT_EQ(noArquivo, log.Texto().substr(0, noArquivo.size()));
        EXPECT_EQ(noArquivo.substr(noArquivo.size() - 2), "\r\n");
        // Both files have received the same lines since the start, so their bytes are equal at
        // every flush.
        EXPECT_EQ(ReadFileBytes(historico), ReadFileBytes(file));
        log.AdicionarLog("arquivo final", 3);
    }
    // Once the outer Lote ends, whatever was still pending reaches both files.
    EXPECT_EQ(FileAsUtf8(), log.Texto());
    EXPECT_EQ(ReadFileBytes(historico), ReadFileBytes(file));
    log.AdicionarLog("depois", 0); // outside a Lote, as it comes
    EXPECT_EQ(FileAsUtf8(), log.Texto());
}

// A clear inside a Lote empties the log file, but the pending line is first handed to the history,
// so it is not lost.
TEST_F(RunLogTest, ClearingInsideALoteKeepsThePendingLinesInTheHistory) {
    RunLog::Lote lote(log);
    log.AdicionarLog("pendente", 0);
    log.Limpar();
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), Stamp(clock.now) + ": pendente\r\n");
}

TEST(HistoricoLogLimite, AGroupOfLinesPastTheBoundGoesLineByLineAndRotates) {
    TempDir dir;
    HistoricoLog historico(dir / "TarvoBackup.log", 100);
    auto linha = [](int i) { return "linha " + std::to_string(i) + std::string(24, '.') + "\r\n"; }; // 32 bytes
    std::string grupo;
    for (int i = 0; i < 10; ++i)
        grupo += linha(i);
    historico.Acrescentar(grupo);
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), linha(9));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.1.log"), linha(6) + linha(7) + linha(8));
    historico.Acrescentar(linha(10) + linha(11)); // fits a file whole: the rotation comes before it, not between
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), linha(10) + linha(11));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.1.log"), linha(9));
}

// One line at a time gives the same result as the group above, and no second predecessor such as
// .2 is ever created.
TEST(HistoricoLogLimite, PastItsBoundTheHistoryStartsAnewKeepingOnePredecessor) {
    TempDir dir;
    HistoricoLog historico(dir / "TarvoBackup.log", 100);
    auto linha = [](int i) { return "linha " + std::to_string(i) + std::string(24, '.') + "\r\n"; }; // 32 bytes
    for (int i = 0; i < 10; ++i)
        historico.Acrescentar(linha(i));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.log"), linha(9));
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup-historico.1.log"), linha(6) + linha(7) + linha(8));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(RunLogTest, OutsideTextReachesTheLogPrintable) {
    // A file name can hold anything but '/' and NUL: a terminal escape, a bell, a line break that would forge a
    // log line, a C1 control, bytes that are no UTF-8.
    struct Caso {
        std::string nome, escrito;
    } casos[] = {
        {"a\x1b[31mb.txt", "a\\x1B[31mb.txt"},
        {"sino\a.txt", "sino\\x07.txt"},
        {"x\n01/01/2024 00:00:00: falso", "x\\n01/01/2024 00:00:00: falso"},
        {"tab\tcr\r", "tab\\tcr\\r"},
        {"del\x7f", "del\\x7F"},
        {"c1\xc2\x9b"
         "2J",
         "c1\\u009B2J"},
        {"latin1 \xe9t\xe9", "latin1 \\xE9t\\xE9"},
        {"meio \xe2\x82", "meio \\xE2\\x82"},
        {"ok ação \\ fim", "ok ação \\ fim"},
    };
    for (const Caso &c : casos) {
        log.AdicionarLog("[+] Adicionando novo arquivo: " + c.nome, 3);
        EXPECT_EQ(view.linhas.back(), Stamp(clock.now) + ": |    |    |   [+] Adicionando novo arquivo: " + c.escrito);
        EXPECT_EQ(view.status.back(), "[+] Adicionando novo arquivo: " + c.escrito);
    }
    // Both files are checked byte by byte. Each CR must be followed by LF, and no C0 control, DEL
    // or Windows-1252 byte from 0x80 to 0x9F may appear. The LF count must equal the number of
    // names logged.
    for (const std::string &arquivo : {ReadFileBytes(file), ReadFileBytes(dir / "TarvoBackup-historico.log")}) {
        size_t linhas = 0;
        for (size_t i = 0; i < arquivo.size(); ++i) {
            const auto c = static_cast<unsigned char>(arquivo[i]);
            if (c == '\n')
                ++linhas;
            else if (c == '\r')
                EXPECT_EQ(arquivo[i + 1], '\n');
            else
                EXPECT_TRUE(c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0)) << i;
        }
        EXPECT_EQ(linhas, std::size(casos)); // no name made a line of its own
    }
}

// Each case starts from an emptied folder, so files from the previous case cannot break the size
// check. A 101-byte line against a bound of 100, and a bound smaller than the 18-byte cut mark,
// must still leave every file within the bound.
TEST(HistoricoLogLimite, OneHugeLineNeverPushesTheHistoryPastItsBound) {
    TempDir dir;
    struct Caso {
        const char *nome;
        uint64_t limite;
        size_t antes, enorme;
    } casos[] = {
        {"20 MiB line, default bound", HistoricoLog::kLimitePadrao, 1000, 20u << 20},
        {"line just past the bound", 100, 10, 101},
        {"bound smaller than the cut mark", 8, 0, 50},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove_all(dir / "h");
        std::filesystem::create_directories(dir / "h");
        HistoricoLog historico(dir / "h" / "TarvoBackup.log", c.limite);
        if (c.antes > 0)
            historico.Acrescentar(std::string(c.antes - 2, 'a') + "\r\n");
        historico.Acrescentar(std::string(c.enorme, 'x') + "\r\n");
        historico.Acrescentar("depois\r\n");
        for (const auto &f : std::filesystem::directory_iterator(dir / "h"))
            EXPECT_LE(f.file_size(), c.limite) << f.path();
        // Only the default bound is large enough for the cut line to be inspected. It fills the
        // predecessor exactly to the bound and ends with the cut mark, and the current file holds
        // only the line after it.
        if (c.limite > 100) {
            const std::string anterior = ReadFileBytes(historico.Anterior());
            EXPECT_EQ(anterior.size(), c.limite);
            EXPECT_EQ(anterior.substr(anterior.size() - 18), " [linha cortada]\r\n");
            EXPECT_EQ(ReadFileBytes(historico.Arquivo()), "depois\r\n");
        }
    }
}

// Two processes append 2000 lines of 100 to 149 letters each under a 4096-byte bound. No file may
// exceed the bound, and no line may be split or mixed with the other process's letter.
TEST(HistoricoLogLimite, TwoProcessesLoggingAtOnceStayWithinTheBound) {
    TempDir dir;
    constexpr uint64_t kLimite = 4096;
    auto escrever = [&](char letra) {
        HistoricoLog historico(dir / "TarvoBackup.log", kLimite);
        for (int i = 0; i < 2000; ++i)
            historico.Acrescentar(std::string(100 + i % 50, letra) + "\r\n");
    };
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        escrever('b');
        ::_exit(0);
    }
    escrever('a');
    int status = 0;
    ASSERT_EQ(::waitpid(filho, &status, 0), filho);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto &f : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_LE(f.file_size(), kLimite) << f.path();
        const std::string bytes = ReadFileBytes(f.path());
        // Whole lines only: every line is one letter repeated, ended by CR LF.
        size_t inicio = 0;
        // For each CR LF-ended line, the first byte that differs from the line's first letter must
        // be the CR itself.
        for (size_t fim; (fim = bytes.find("\r\n", inicio)) != std::string::npos; inicio = fim + 2)
            EXPECT_EQ(bytes.find_first_not_of(bytes[inicio], inicio), fim);
        // Nothing may follow the last CR LF, which rules out a partial line at the end of a file.
        EXPECT_EQ(inicio, bytes.size());
    }
}

// The folder does not exist yet, so every file write fails. The calls still return, and the text
// is kept: after the clear it holds only the third line.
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
    // Once the folder exists, the next write puts the whole text back into the file, not just the
    // lines logged after the repair.
    EXPECT_EQ(ReadFileBytes(folder / "TarvoBackup.log"), log.Texto());
}

// Megabytes of lines, in a Lote and out of it: the text kept in pieces gives back every line in order, and
// the file repaired after failing writes is the whole text again.
TEST(RunLogFileFailure, ALongTextIsWholeAfterARepairAndAfterClearing) {
    TempDir dir;
    const std::filesystem::path folder = dir / "ainda-nao-existe";
    FakeClock clock{kInicioRelogio};
    RunLog log(folder / "TarvoBackup.log", clock);
    std::string esperado;
    // Messages carry 0 to 699 x's, so lines vary in length and the text grows past 3 MiB.
    auto linha = [&](int i) {
        const std::string mensagem = "arquivo " + std::to_string(i) + " " + std::string(size_t(i % 700), 'x');
        log.AdicionarLog(mensagem, 1);
        esperado += Stamp(clock.now) + ": |    " + mensagem + "\r\n";
    };
    {
        RunLog::Lote lote(log);
        for (int i = 0; i < 9000; ++i) // about 3 MiB
            linha(i);
    }
    ASSERT_GT(esperado.size(), size_t(3) << 20);
    EXPECT_EQ(log.Texto(), esperado);
    std::filesystem::create_directory(folder);
    // These lines also extend `esperado`, so the text must hold all 12000 lines in order.
    for (int i = 9000; i < 12000; ++i)
        linha(i);
    EXPECT_EQ(log.Texto(), esperado);
    EXPECT_EQ(ReadFileBytes(folder / "TarvoBackup.log"), esperado); // all ASCII: the same bytes in Windows-1252
    log.Limpar();
    EXPECT_EQ(log.Texto(), "");
    esperado.clear();
    for (int i = 0; i < 5000; ++i)
        linha(i);
    EXPECT_EQ(log.Texto(), esperado);
    EXPECT_EQ(ReadFileBytes(folder / "TarvoBackup.log"), esperado);
}

TEST(RunLogHeavy, HundredThousandLinesKeepTheFileEqualToTheText) {
    TempDir dir;
    FakeClock clock{kInicioRelogio};
    RunLog log(dir / "TarvoBackup.log", clock);
    for (int i = 0; i < 100000; ++i) {
        // Each line is 7 ms after the previous one, so the stamps change across the 100000 lines.
        clock.now = platform::FromMilliseconds(platform::ToMilliseconds(clock.now) + 7);
        log.AdicionarLog("[+] Adicionando novo arquivo: /dados/pasta/arquivo" + std::to_string(i) + ".txt", 3);
    }
    EXPECT_EQ(ReadFileBytes(dir / "TarvoBackup.log"), log.Texto());
}

} // namespace
} // namespace tarvo::run
