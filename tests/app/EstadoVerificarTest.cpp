// --estado's exit codes for a monitoring script, as a table (fresh, stale, failed, never run, unreadable data
// files, bad usage), and --verificar's (valid, damaged, unreadable).
#include "app/cli/ComandosHeadless.h"

#include "platform/ProgramFolder.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"
#include "support/ArchiveFixture.h"
#include "support/TempDir.h"
#include "zip/ZipArchiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

using namespace tarvo;
using store::DesfechoExecucao;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// One hour in the day-based units that TDateTime arithmetic uses below, so `agora - 80 * kHora` is
// 80 hours ago.
constexpr double kHora = 1.0 / 24;

// What one command call left behind: its exit code and the exact text it wrote to each stream.
struct Resultado {
    int codigo;
    std::string out, err;
};

// Points the program folder at `pasta` only for this call and resets it to an empty path
// afterwards, so no later test inherits it; both streams go to string buffers so the cases can
// compare exact text.
Resultado Chamar(int (*comando)(const cli::Argumentos &, std::ostream &, std::ostream &), const cli::Argumentos &args,
                 const std::filesystem::path &pasta) {
    platform::SetProgramFolderForTesting(pasta);
    std::ostringstream out, err;
    const int codigo = comando(args, out, err);
    platform::SetProgramFolderForTesting({});
    return {codigo, out.str(), err.str()};
}

// A small sound archive at `arquivo`, as a run leaves it.
void CriarArquivoZip(const std::filesystem::path &arquivo) {
    // The source folder sits beside the archive, under the backup folder, and is removed once the
    // archive is written.
    const std::filesystem::path origem = arquivo.parent_path() / "origem";
    std::filesystem::create_directories(origem);
    // 20000 bytes of text, so the one entry has enough data that a byte flipped a quarter or a
    // third into the file falls inside it.
    WriteFileBytes(origem / "a.txt", zip::testing::TextBytes(20000));
    zip::TZipArchiver z;
    zip::testing::ConfigureLikeTheRun(z, arquivo, origem);
    zip::testing::AddFolder(z);
    // Only the archive stays in the backup folder.
    std::filesystem::remove_all(origem);
}

// The one path every prepared state records as its newest archive, and the path that the changes
// in the tests below delete, cut or replace.
std::filesystem::path ArquivoDoEstado(const std::filesystem::path &pasta) {
    return pasta / "backup" / "20261215070000_dados.zip";
}

// A daily job (ID 1) due `vencimentoHaHoras` ago, with the state of its last run when there was one; its newest
// archive is on the disk as written. A negative `bomHaHoras` dates the good backup in the future.
void Preparar(const std::filesystem::path &pasta, double vencimentoHaHoras, std::optional<DesfechoExecucao> ultima,
              std::optional<double> bomHaHoras) {
    // Read once, so the job's due date and every time in its state are measured from the same
    // moment.
    const platform::TDateTime agora = platform::SystemClock().Now();
    {
        // The store lives only inside this block, so it is released before the run state below is
        // written.
        store::JobStore dados(pasta);
        dados.AbrirArquivosDados(true);
        auto &t = dados.Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", 1);
        t.SetString("Descricao", "Diário");
        // Due `vencimentoHaHoras` hours before now: 2 gives a job two hours overdue, 100 one more
        // than four days overdue.
        t.SetDateTime("DataProxBak", agora - vencimentoHaHoras * kHora);
        t.SetInteger("Freq_TypeIndex", 1);
        t.SetInteger("Freq_Count", 1);
        t.SetString("Freq_Unidade", "Dia(s)");
        t.Post();
        dados.AbrirArquivosDados(false);
    }
    // A job that never ran gets no state and no archive at all.
    if (!ultima)
        return;
    store::EstadoTrabalho e;
    e.idTrabalho = 1;
    e.desfecho = *ultima;
    // The run started two hours ago; it ended `bomHaHoras` ago, or one hour ago when no good time
    // is given. With -5, its end lies five hours ahead.
    e.inicio = agora - 2 * kHora;
    e.fim = bomHaHoras ? agora - *bomHaHoras * kHora : agora - kHora;
    e.arquivoMaisRecente = ArquivoDoEstado(pasta).string();
    std::filesystem::create_directories(ArquivoDoEstado(pasta).parent_path());
    CriarArquivoZip(ArquivoDoEstado(pasta));
    // The size recorded at write time; a later cut archive no longer matches it.
    e.tamanhoArquivo = std::filesystem::file_size(ArquivoDoEstado(pasta));
    store::EstadoTrabalhos estados(pasta);
    // For a last run that was not a success, a successful copy ending `bomHaHoras` ago is
    // registered first, and the real outcome, ending an hour ago, second. With Falhou and 2, the
    // good backup is two hours old and the failed run one hour old.
    if (bomHaHoras && *ultima != DesfechoExecucao::Sucesso) {
        store::EstadoTrabalho bom = e;
        bom.desfecho = DesfechoExecucao::Sucesso;
        estados.Registrar(bom);
        e.fim = agora - kHora;
    }
    estados.Registrar(e);
}

// Each case builds its own folder and names the exit code and the last column it expects. With the
// default limit, a good backup one hour old is "ok" and one 80 hours old is not. "--limite 100,5"
// shows that a decimal comma is accepted.
TEST(ComandoEstado, ExitCodesForMonitoring) {
    struct Caso {
        const char *nome;
        std::function<void(const std::filesystem::path &)> preparar;
        cli::Argumentos args;
        int codigo;
        // The expected exit codes are 0 for ok, 1 for a job in trouble, and 2 for unreadable data
        // or bad usage.
        std::string situacao; // last column of the job's line; empty: no line
    } casos[] = {
        {"recente", [](auto &p) { Preparar(p, 1, DesfechoExecucao::Sucesso, 1); }, {}, 0, "ok"},
        {"desatualizado", [](auto &p) { Preparar(p, 1, DesfechoExecucao::Sucesso, 80); }, {}, 1, "sem backup recente"},
        {"última falhou", [](auto &p) { Preparar(p, 1, DesfechoExecucao::Falhou, 2); }, {}, 1, "falhou"},
        {"arquivos deixados de fora, bom antigo",
         [](auto &p) { Preparar(p, 1, DesfechoExecucao::SucessoComIgnorados, 80); },
         {},
         1,
         "sem backup recente"},
        {"nunca executado, ainda no prazo", [](auto &p) { Preparar(p, 2, {}, {}); }, {}, 0, "ok"},
        {"nunca executado, vencido", [](auto &p) { Preparar(p, 100, {}, {}); }, {}, 1, "sem backup recente"},
        {"--limite menor",
         [](auto &p) { Preparar(p, 1, DesfechoExecucao::Sucesso, 5); },
         {"--limite", "4"},
         1,
         "sem backup recente"},
        {"--limite maior",
         [](auto &p) { Preparar(p, 1, DesfechoExecucao::Sucesso, 80); },
         {"--limite", "100,5"},
         0,
         "ok"},
        {"Jobs.xml ilegível", [](auto &p) { WriteFileBytes(p / "Jobs.xml", "lixo"); }, {}, 2, ""},
        {"estado ilegível",
         [](auto &p) {
             // The job and its state are prepared first, so only the state file is unreadable.
             Preparar(p, 1, DesfechoExecucao::Sucesso, 1);
             WriteFileBytes(p / store::EstadoTrabalhos::kNomeArquivo, "lixo");
         },
         {},
         2,
         ""},
        {"--limite sem número", [](auto &) {}, {"--limite", "x"}, 2, ""},
        {"--limite zero", [](auto &) {}, {"--limite", "0"}, 2, ""},
        {"argumento estranho", [](auto &) {}, {"--tudo"}, 2, ""},
    };
    // A fresh temporary folder for each case, so no state leaks from one case into the next.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TempDir pasta;
        c.preparar(pasta.path());
        // A snapshot of Jobs.xml, empty when the case wrote none, to show afterwards that --estado
        // left it untouched.
        const std::string jobsAntes =
            std::filesystem::exists(pasta / "Jobs.xml") ? ReadFileBytes(pasta / "Jobs.xml") : "";
        Resultado r = Chamar(cli::ComandoEstado, c.args, pasta.path());
        EXPECT_EQ(r.codigo, c.codigo) << r.out << r.err;
        // Error cases print nothing on the output and explain themselves on the error output.
        if (c.situacao.empty()) {
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err, "");
        } else {
            ASSERT_FALSE(r.out.empty());
            // A prefix check: the line begins with the job's ID and description, each followed by
            // a tab.
            EXPECT_EQ(r.out.rfind("1\tDiário\t", 0), 0u) << r.out;
            // Everything after the last tab: the situation column and its newline.
            EXPECT_EQ(r.out.substr(r.out.rfind('\t') + 1), c.situacao + "\n");
        }
        if (!jobsAntes.empty()) {
            EXPECT_EQ(ReadFileBytes(pasta / "Jobs.xml"), jobsAntes); // --estado only reads
        }
    }
}

// Fields are tab-separated. The age is 30.0 and not 1.0, although the last run ended an hour ago,
// so this column holds the age of the good backup, with one decimal.
TEST(ComandoEstado, LineCarriesOutcomeAgeAndNewestArchive) {
    TempDir pasta;
    Preparar(pasta.path(), 1, DesfechoExecucao::SucessoComIgnorados, 30);
    Resultado r = Chamar(cli::ComandoEstado, {}, pasta.path());
    EXPECT_EQ(r.codigo, 0) << r.err;
    EXPECT_EQ(r.out,
              "1\tDiário\tsucesso com arquivos ignorados\t30.0\t" + ArquivoDoEstado(pasta.path()).string() + "\tok\n");
}

// The last column and the reason on the error output, for --estado: the newest recorded archive deleted, cut,
// replaced, or damaged in place; an older state that recorded no size; a good backup dated in the future.
TEST(ComandoEstado, OkOnlyWhenTheNewestArchiveIsThereAsWrittenAndNotFromTheFuture) {
    using Mudar = std::function<void(const std::filesystem::path &)>;
    // A case with no change leaves the prepared archive as written.
    const Mudar nada = [](auto &) {};
    const Mudar apagar = [](auto &p) { std::filesystem::remove(ArquivoDoEstado(p)); };
    // Halves the archive, so its size differs from the recorded one.
    const Mudar cortar = [](auto &p) {
        std::filesystem::resize_file(ArquivoDoEstado(p), std::filesystem::file_size(ArquivoDoEstado(p)) / 2);
    };
    // Flips one byte and keeps the size, so only reading the archive's content finds the damage.
    const Mudar corromper = [](auto &p) {
        std::string bytes = ReadFileBytes(ArquivoDoEstado(p));
        bytes[bytes.size() / 4] ^= 0x55; // inside the one entry's data: same size
        WriteFileBytes(ArquivoDoEstado(p), bytes);
    };
    // A directory under the archive's name: it exists, but it is not a regular file.
    const Mudar pastaNoLugar = [](auto &p) {
        std::filesystem::remove(ArquivoDoEstado(p));
        std::filesystem::create_directories(ArquivoDoEstado(p));
    };
    const Mudar linkNoLugar = [](auto &p) { // another archive of the same size, reached through a link
        const auto outro = ArquivoDoEstado(p).parent_path() / "outro.zip";
        // The archive moves to a new name and a link takes its old name. The expected result shows
        // the link itself is refused, although its target has the recorded size.
        std::filesystem::rename(ArquivoDoEstado(p), outro);
        std::filesystem::create_symlink(outro, ArquivoDoEstado(p));
    };
    const Mudar semTamanho = [](auto &p) { // the state an older version wrote: no size
        // Reads every state, drops job 1's recorded size and writes that state back.
        auto estados = store::EstadoTrabalhos(p).Ler();
        estados[1].tamanhoArquivo.reset();
        store::EstadoTrabalhos(p).Registrar(estados[1]);
    };
    // Each case lists changes that run in order, so `semTamanho` drops the size before `cortar`
    // shrinks the file.
    struct Caso {
        const char *nome;
        double bomHaHoras;
        std::vector<Mudar> mudar;
        cli::Argumentos args;
        int codigo;
        std::string situacao, motivo; // motivo: a part of the error output; empty: none
    } casos[] = {
        {"íntegro", 1, {}, {}, 0, "ok", ""},
        {"íntegro, conferido", 1, {}, {"--verificar-arquivos"}, 0, "ok", ""},
        {"apagado", 1, {apagar}, {}, 1, "arquivo ausente", "não existe"},
        {"cortado", 1, {cortar}, {}, 1, "arquivo alterado", "ao ser gravado tinha"},
        {"pasta no lugar", 1, {pastaNoLugar}, {}, 1, "arquivo ausente", "não é um arquivo comum"},
        {"link no lugar", 1, {linkNoLugar}, {}, 1, "arquivo ausente", "não é um arquivo comum"},
        {"corrompido, só o tamanho olhado", 1, {corromper}, {}, 0, "ok", ""},
        {"corrompido, conferido",
         1,
         {corromper},
         {"--limite", "48", "--verificar-arquivos"},
         1,
         "arquivo danificado",
         "está danificado"},
        {"estado antigo, presente", 1, {semTamanho}, {}, 0, "ok", ""},
        {"estado antigo, cortado: só a existência", 1, {semTamanho, cortar}, {}, 0, "ok", ""},
        {"estado antigo, apagado", 1, {semTamanho, apagar}, {}, 1, "arquivo ausente", "não existe"},
        {"bom daqui a 5 h", -5, {}, {}, 1, "data no futuro", "depois de agora"},
        {"bom daqui a 10 anos", -24 * 3650, {}, {}, 1, "data no futuro", "depois de agora"},
        {"bom daqui a 10 anos, arquivo apagado", -24 * 3650, {apagar}, {}, 1, "data no futuro", "depois de agora"},
        {"--verificar-arquivos duas vezes", 1, {}, {"--verificar-arquivos", "--verificar-arquivos"}, 2, "", ""},
        {"--limite sem valor", 1, {}, {"--verificar-arquivos", "--limite"}, 2, "", ""},
    };
    // Every case starts from a successful run ending `bomHaHoras` ago, with the archive as
    // written.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TempDir pasta;
        Preparar(pasta.path(), 1, DesfechoExecucao::Sucesso, c.bomHaHoras);
        for (const Mudar &m : c.mudar)
            m(pasta.path());
        const Resultado r = Chamar(cli::ComandoEstado, c.args, pasta.path());
        EXPECT_EQ(r.codigo, c.codigo) << r.out << r.err;
        // Usage errors print nothing on the output; the error output is not checked here.
        if (c.situacao.empty()) {
            EXPECT_EQ(r.out, "");
            continue;
        }
        EXPECT_EQ(r.out.substr(r.out.rfind('\t') + 1), c.situacao + "\n") << r.out;
        // A healthy line leaves the error output empty; a line in trouble gives its reason after
        // the prefix "Trabalho 1: ".
        if (c.motivo.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.err.rfind("Trabalho 1: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.motivo), std::string::npos) << r.err;
        }
    }
}

// A run writes a mark when it starts and holds its job's lock until its end is recorded. A mark that nothing
// holds is a run whose end was never recorded: its job's state is unknown, whatever the run before it did.
TEST(ComandoEstado, ARunWhoseEndWasNeverRecordedLeavesTheStateUnknown) {
    // Three switches: whether an earlier good run exists, whether the lock is still held, and
    // whether the end was recorded.
    struct Caso {
        const char *nome;
        bool anterior;        // a recorded good run before
        bool aindaExecutando; // the run still holds its job's lock
        bool fimRegistrado;
        int codigo;
        std::string situacao;
    } casos[] = {
        {"fim não registrado após um sucesso", true, false, false, 1, "estado desconhecido"},
        {"primeira execução sem fim", false, false, false, 1, "estado desconhecido"},
        {"execução em andamento", true, true, false, 0, "ok"},
        {"fim registrado", true, false, true, 0, "ok"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TempDir pasta;
        // Without an earlier run, Preparar returns before writing any state or archive, and the 2
        // is ignored.
        Preparar(pasta.path(), 1, c.anterior ? std::optional(DesfechoExecucao::Sucesso) : std::nullopt, 2);
        store::EstadoTrabalhos estados(pasta.path());
        const platform::TDateTime agora = platform::SystemClock().Now();
        // Writes the start mark for job 1 and returns the lock that a running job holds.
        platform::FileLock trava = estados.MarcarInicio(1, agora - kHora);
        // Recording the end reuses job 1's state, so this step needs a state for that job to exist
        // already.
        if (c.fimRegistrado) {
            auto e = estados.Ler().at(1);
            e.inicio = agora - kHora;
            e.fim = agora - kHora / 2;
            estados.Registrar(e);
        }
        // Releasing the lock without recording an end stands for a run that died partway through.
        if (!c.aindaExecutando)
            trava.Release();
        const Resultado r = Chamar(cli::ComandoEstado, {}, pasta.path());
        EXPECT_EQ(r.codigo, c.codigo) << r.out << r.err;
        EXPECT_EQ(r.out.substr(r.out.rfind('\t') + 1), c.situacao + "\n") << r.out;
        if (c.situacao == "estado desconhecido") {
            EXPECT_NE(r.err.find("não registrou seu fim"), std::string::npos) << r.err;
        }
    }
}

// Checks an intact archive, a damaged one, one with trailing bytes, and three kinds of bad usage.
TEST(ComandoVerificar, ValidDamagedUnreadable) {
    TempDir pasta;
    std::filesystem::create_directories(pasta / "origem");
    // Incompressible: the data fills most of the archive.
    WriteFileBytes(pasta / "origem" / "a.txt", zip::testing::NoiseBytes(50000, 12345));
    zip::TZipArchiver z;
    zip::testing::ConfigureLikeTheRun(z, pasta / "bom.zip", pasta / "origem");
    zip::testing::AddFolder(z);
    std::string bytes = ReadFileBytes(pasta / "bom.zip");
    // The same archive with one byte flipped a third of the way in.
    bytes[bytes.size() / 3] ^= 0x55; // inside the one entry's data
    WriteFileBytes(pasta / "ruim.zip", bytes);

    Resultado bom = Chamar(cli::ComandoVerificar, {(pasta / "bom.zip").string()}, pasta.path());
    EXPECT_EQ(bom.codigo, 0);
    EXPECT_EQ(bom.out, "Verificado: 1 arquivos íntegros.\n");
    Resultado ruim = Chamar(cli::ComandoVerificar, {(pasta / "ruim.zip").string()}, pasta.path());
    // Exit code 1, and an error line that names the archive and starts to quote its first
    // defective entry.
    EXPECT_EQ(ruim.codigo, 1);
    EXPECT_EQ(ruim.err.rfind("Falha na verificação: " + (pasta / "ruim.zip").string() +
                                 " está danificado; primeira entrada com defeito: \"",
                             0),
              0u)
        << ruim.err;
    // Bytes after the end record (a download with padding) are named, and the archive is sound all the same.
    WriteFileBytes(pasta / "sobra.zip", ReadFileBytes(pasta / "bom.zip") + "lixo");
    // The four bytes of "lixo" follow the end record; the warning counts them and the check still
    // succeeds.
    Resultado sobra = Chamar(cli::ComandoVerificar, {(pasta / "sobra.zip").string()}, pasta.path());
    EXPECT_EQ(sobra.codigo, 0);
    EXPECT_EQ(sobra.out, "Aviso: 4 bytes após o registro final do diretório central.\n"
                         "Verificado: 1 arquivos íntegros.\n");
    // A missing file, no argument, or two arguments all end with exit code 2.
    EXPECT_EQ(Chamar(cli::ComandoVerificar, {(pasta / "nada.zip").string()}, pasta.path()).codigo, 2);
    EXPECT_EQ(Chamar(cli::ComandoVerificar, {}, pasta.path()).codigo, 2);
    EXPECT_EQ(Chamar(cli::ComandoVerificar, {"a.zip", "b.zip"}, pasta.path()).codigo, 2);
}

} // namespace
