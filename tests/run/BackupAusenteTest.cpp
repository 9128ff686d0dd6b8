// Runs in which a backup would go missing while the run looks fine: a full disk, a source that is not there or
// holds nothing, a destination without a file name, more entries than the retention count, a failed
// before-command. Each must say so in the log and in the run's outcome, and must not cost a good archive.
#include "ApoioRun.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/NomeArquivoBackup.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The log's error marker and its closing line. The tests read the line after kErro for the cause
// and expect kFim to be the last line.
const std::string kErro = ">>> OCORREU UM ERRO !!! <<<";
const std::string kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";

// A fixed seed gives the same bytes on every run. Random bytes hardly compress, so the archive of
// a 300 KiB file cannot fit under a 64 KiB limit.
std::string Ruido(size_t tamanho) {
    std::mt19937 gerador(7);
    std::string bytes(tamanho, '\0');
    for (char &c : bytes)
        c = static_cast<char>(gerador());
    return bytes;
}

// Files above `limite` bytes cannot grow while it lives (the write fails with EFBIG, as on a full disk).
class LimiteDeArquivo {
public:
    // Keeps the old limit and SIGXFSZ handler. Ignoring SIGXFSZ makes an over-limit write fail
    // with EFBIG instead of the signal ending the test process. Only the soft limit is lowered;
    // the hard one stays.
    explicit LimiteDeArquivo(rlim_t limite) {
        getrlimit(RLIMIT_FSIZE, &antes_);
        sinalAnterior_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit novo{limite, antes_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &novo);
    }
    // Puts both back when the scope ends, so only the run inside the braces works under the limit.
    ~LimiteDeArquivo() {
        setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, sinalAnterior_);
    }

private:
    rlimit antes_{};
    void (*sinalAnterior_)(int) = nullptr;
};

// Each test has a source folder with a.txt and a destination already holding two older timestamped
// archives, which antigos lists in the order Conjunto is expected to return them.
struct BackupAusente : ::testing::Test {
    AmbienteRun a{true, true}; // deliveries recorded, the real ZIP writer
    fs::path origem, destino;
    std::vector<std::string> antigos;

    void SetUp() override {
        origem = a.pasta / "origem";
        destino = a.pasta / "destino";
        fs::create_directories(origem);
        WriteFileBytes(origem / "a.txt", "conteúdo");
        for (const char *nome : {"20240101000000_dados.zip", "20240102000000_dados.zip"}) {
            WriteFileBytes(destino / nome, "arquivo bom");
            antigos.push_back((destino / nome).string());
        }
        // With automatic sending on, a good archive would be delivered, so an empty
        // entregas.chamadas shows nothing was sent for a backup that went missing.
        a.DefinirConfig("ftpAutoEnviar", true);
    }
    // Compared with antigos by equality, so the order of the listing matters.
    std::vector<std::string> Conjunto() const { return run::ListarConjuntoRetencao(destino.string(), "*dados.zip"); }
};

TEST_F(BackupAusente, AFullDiskIsAnErrorOfTheAddAndCostsNoGoodArchive) {
    WriteFileBytes(origem / "grande.bin", Ruido(300 * 1024));
    // Retention of 1: had the failed add counted as a new archive, retention would have deleted
    // the old ones.
    a.AdicionarTrabalho(1, "x", a.Destino(), 1);
    // The *.bin mask selects only grande.bin, the file that cannot fit.
    a.AdicionarItem(origem.string(), true, false, "*.bin");
    {
        LimiteDeArquivo limite(64 * 1024);
        a.execucao->btnIniciarClick();
    }
    EXPECT_EQ(Conjunto(), antigos); // no 22-byte stand-in, and retention deleted nothing
    EXPECT_TRUE(a.entregas.chamadas.empty());
    auto linhas = a.Linhas();
    auto erro = std::find(linhas.begin(), linhas.end(), kErro);
    ASSERT_NE(erro, linhas.end()) << a.log->Texto();
    // The line after the marker carries the system's message for EFBIG.
    EXPECT_NE((erro + 1)->find("File too large"), std::string::npos) << *(erro + 1);
    EXPECT_EQ(a.view.mensagens, (std::vector<std::string>{"_err!!!"}));
    EXPECT_TRUE(a.execucao->Resultado().erro);
    EXPECT_EQ(linhas.back(), kFim);
}

TEST_F(BackupAusente, AnEntryWithoutFilesMakesNoArchiveAndDeletesNothing) {
    struct Caso {
        const char *nome;
        std::string caminho;
        bool pasta;
        std::string mascara;
        std::string linha; // the log line that names it
    };
    const std::string sumida = (a.pasta / "disco-desconectado").string();
    const Caso casos[] = {
        {"missing folder", sumida, true, "*.*", "Arquivo: " + sumida},
        {"missing file", (origem / "sumiu.db").string(), false, "", "Arquivo: " + (origem / "sumiu.db").string()},
        {"nothing matched", origem.string(), true, "*.doc",
         "Aviso: nenhum arquivo encontrado em \"" + origem.string() +
             "\"; nenhum arquivo de backup foi gerado para esta entrada."},
    };
    int32_t id = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case is a new job with its own id.
        a.AdicionarTrabalho(++id, c.nome, a.Destino(), 1);
        a.AdicionarItem(c.caminho, c.pasta, false, c.mascara);
        // Moves the clock one second (1/86400 of a day) so each run gets a different stamp.
        a.relogio.now += 1.0 / 86400;
        a.execucao->btnIniciarClick();
        EXPECT_EQ(Conjunto(), antigos);
        EXPECT_TRUE(a.TemLinha(c.linha)) << a.log->Texto();
        EXPECT_TRUE(a.entregas.chamadas.empty());
        // A missing or empty source marks entries left out but is not an error of the run.
        EXPECT_TRUE(a.execucao->Resultado().deixadosDeFora);
        EXPECT_FALSE(a.execucao->Resultado().erro);
    }
}

TEST_F(BackupAusente, ADestinationWithoutAFileNameIsRefusedAndTheFolderKeepsItsFiles) {
    WriteFileBytes(destino / "planilha.xls", "de outra pessoa");
    // A destination ending in "/" has no file name. With retention 0, any deletion would have hit
    // planilha.xls or the old archives.
    a.AdicionarTrabalho(1, "x", destino.string() + "/", 0);
    a.AdicionarItem((origem / "a.txt").string(), false, false, "");
    a.execucao->btnIniciarClick();
    EXPECT_TRUE(fs::exists(destino / "planilha.xls"));
    EXPECT_EQ(Conjunto(), antigos);
    EXPECT_TRUE(a.TemLinha(kErro));
    EXPECT_TRUE(a.execucao->Resultado().erro);
}

TEST_F(BackupAusente, RetentionNeverDeletesAnArchiveOfTheSameRun) {
    struct Caso {
        int maximo;
        size_t entradas;
        size_t antigos; // good archives there before the run
        size_t antigosRestantes;
    } casos[] = {{2, 3, 2, 0}, {0, 1, 0, 0}, {3, 2, 2, 1}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.maximo);
        // A fresh environment per case gives an empty destination; the source is still the
        // fixture's origem.
        AmbienteRun b{false, true};
        b.relogio.stepSeconds = 1; // each entry its own stamp
        const fs::path pastaDestino = b.pasta / "destino";
        // Copies the first c.antigos names, so the survivors are the newer ones in the list order.
        for (size_t i = 0; i < c.antigos; ++i)
            WriteFileBytes(pastaDestino / fs::path(antigos[i]).filename(), "arquivo bom");
        b.AdicionarTrabalho(1, "x", b.Destino(), c.maximo);
        for (size_t i = 0; i < c.entradas; ++i)
            b.AdicionarItem((origem / "a.txt").string(), false, false, "");
        b.execucao->btnIniciarClick();
        const auto conjunto = run::ListarConjuntoRetencao(pastaDestino.string(), "*dados.zip");
        ASSERT_EQ(conjunto.size(), c.entradas + c.antigosRestantes);
        // Remaining old archives sort first, so the entries from antigosRestantes on must be the
        // run's own, each holding a.txt under its path relative to the root.
        for (size_t i = c.antigosRestantes; i < conjunto.size(); ++i)
            EXPECT_EQ(NamesReadersAccept(conjunto[i]),
                      (std::vector<std::string>{fs::relative(origem / "a.txt", "/").string()}));
    }
}

TEST_F(BackupAusente, AFailedBeforeCommandKeepsEveryOldArchive) {
    a.AdicionarTrabalho(1, "x", a.Destino(), 1);
    a.DefinirTrabalho([&](store::Table &t) {
        // The script exits 1 and is waited on. The run still makes its archive, but retention of 1
        // deletes nothing after the failed command.
        t.SetString("BeforeEvent_ExeFile", EscreverScript(a.pasta / "dump.sh", "exit 1"));
        t.SetBoolean("BeforeEvent_Aguard", true);
    });
    a.AdicionarItem((origem / "a.txt").string(), false, false, "");
    a.execucao->btnIniciarClick();
    auto conjunto = Conjunto();
    ASSERT_EQ(conjunto.size(), 3u); // the two old ones and the new one
    EXPECT_EQ(std::vector<std::string>(conjunto.begin(), conjunto.begin() + 2), antigos);
    EXPECT_TRUE(a.execucao->Resultado().comandoFalhou);
    EXPECT_FALSE(a.execucao->Resultado().erro);
}

} // namespace
