/*
 * Tests the headless commands that read the data folder without a window: the tab-separated output
 * of --listar, the single error line both commands give for an unreadable data file, that the
 * read-only commands create no missing file, and argument checking. Each in-process test points
 * the program folder at a temporary folder and clears it again after the call. When TARVO_EXE is
 * defined, more tests run a copy of the built program in its own folder with the display variables
 * cleared, checking exit codes 0, 1 and 2, a repeated job id, the help text, and a listing of
 * shared fixture files checked against a JSON-lines file.
 */
#include "app/cli/ComandosHeadless.h"

#include "AplicativoTeste.h"
#include "platform/ProgramFolder.h"
#include "store/JobStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

using tarvo::testing::ReadFileBytes;
using tarvo::testing::RunProgram;
using tarvo::testing::SharedDir;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Only the names of the folder's direct entries are gathered, so two snapshots compare which files
// exist, not what they hold.
std::set<std::string> NomesNaPasta(const std::filesystem::path &pasta) {
    std::set<std::string> nomes;
    for (const auto &e : std::filesystem::directory_iterator(pasta))
        nomes.insert(e.path().filename().string());
    return nomes;
}

// Splits on newlines; a final line without a newline is still returned, and an empty text gives no
// lines.
std::vector<std::string> Linhas(const std::string &texto) {
    std::vector<std::string> linhas;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);)
        linhas.push_back(l);
    return linhas;
}

TEST(ComandoListar, OwnFilesWithEscapesDatesAndEntries) {
    tarvo::app::testing::AplicativoDeTeste(); // private config folder
    TempDir pasta;
    {
        // The store lives only inside this block, so it is closed and gone before the command
        // reads the same folder.
        tarvo::store::JobStore dados(pasta.path());
        dados.AbrirArquivosDados(true);
        auto &t = dados.Trabalhos();
        t.Insert();
        t.SetString("Descricao", "Diário\tnº 1\r\nfim");
        // The 600 milliseconds are dropped in the listing: the expected line shows 07:08:09.
        t.SetDateTime("DataProxBak", tarvo::platform::EncodeDateTime({2026, 3, 5, 7, 8, 9, 600}));
        t.SetString("ArquivoSaida", "/backup/diario.zip");
        t.Post();
        dados.AdicionarEntrada("/dados/pasta", true, true, true);
        dados.AdicionarEntrada("/dados/leia-me.txt", false, false, false);
        t.Insert();
        t.SetString("Descricao", "Antes");
        t.SetDateTime("DataProxBak", tarvo::platform::EncodeDateTime({2026, 3, 4, 0, 0, 0, 0}));
        t.Post();
        // Closing the store here means the command below sees only what the store left in the
        // folder.
        dados.AbrirArquivosDados(false);
    }
    tarvo::platform::SetProgramFolderForTesting(pasta.path());
    std::ostringstream out, err;
    const int codigo = tarvo::cli::ComandoListar({}, out, err);
    // Cleared right after the call; the EXPECTs below do not abort the test, so the shared program
    // folder is never left pointing at a deleted temporary folder.
    tarvo::platform::SetProgramFolderForTesting({});
    EXPECT_EQ(codigo, 0) << err.str();
    EXPECT_EQ(err.str(), "");
    // Jobs come out by next backup date, not by id: job 2 (2026-03-04) precedes job 1
    // (2026-03-05). Tab, CR and LF in a description are written as \t, \r and \n so each job stays
    // one line, and a job without an output file ends with an empty field. Entry lines start with
    // a tab and follow their job.
    EXPECT_EQ(out.str(), "2\tAntes\t2026-03-04 00:00:00\t\n"
                         "1\tDiário\\tnº 1\\r\\nfim\t2026-03-05 07:08:09\t/backup/diario.zip\n"
                         "\t/dados/pasta\t1\t1\t*.*\n"
                         "\t/dados/leia-me.txt\t0\t0\t\n");
}

// A data file that cannot be read is reported by both commands in the same words, naming the file, and is
// left as it was.
TEST(ComandosHeadless, BrokenDataFileReportedAlikeByListarAndExecutar) {
    using Comando = int (*)(const tarvo::cli::Argumentos &, std::ostream &, std::ostream &);
    // Each case pairs a command with valid arguments, so only the broken file can make it fail;
    // --executar gets job id 1.
    const struct {
        const char *nome;
        Comando comando;
        tarvo::cli::Argumentos args;
    } casos[] = {{"--listar", tarvo::cli::ComandoListar, {}}, {"--executar", tarvo::cli::ComandoExecutar, {"1"}}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        TempDir pasta;
        // The XML stops inside METADATA, so the file cannot be read as a data packet.
        const std::string quebrado = "<?xml version=\"1.0\"?><DATAPACKET><METADATA>";
        WriteFileBytes(pasta / "Jobs.xml", quebrado);
        tarvo::platform::SetProgramFolderForTesting(pasta.path());
        std::ostringstream out, err;
        const int codigo = c.comando(c.args, out, err);
        tarvo::platform::SetProgramFolderForTesting({});
        EXPECT_EQ(codigo, 1);
        const std::string esperado = "Erro ao ler o arquivo de dados " + (pasta / "Jobs.xml").string() + ": ";
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the prefix; the reason after it is left free.
        EXPECT_EQ(err.str().rfind(esperado, 0), 0u) << err.str();
        // The report must be a single line.
        EXPECT_EQ(Linhas(err.str()).size(), 1u) << err.str();
        // The broken file must be left byte for byte as it was written.
        EXPECT_EQ(ReadFileBytes(pasta / "Jobs.xml"), quebrado);
    }
}

// The commands that only read leave the data folder as they found it: a table whose file is missing is read
// as empty and no file comes into being when the command ends.
TEST(ComandosConsulta, AMissingDataFileIsNotCreated) {
    using Comando = int (*)(const tarvo::cli::Argumentos &, std::ostream &, std::ostream &);
    const struct {
        const char *nome;
        Comando comando;
    } comandos[] = {{"--listar", tarvo::cli::ComandoListar}, {"--estado", tarvo::cli::ComandoEstado}};
    for (const auto &c : comandos) {
        // Each file is removed in turn from an otherwise complete folder, so two commands times
        // four files give eight cases.
        for (const char *ausente : {"Config.xml", "Jobs.xml", "Files.xml", "Senhas.xml"}) {
            SCOPED_TRACE(std::string(c.nome) + " without " + ausente);
            TempDir pasta;
            {
                tarvo::store::JobStore dados(pasta.path());
                dados.AbrirArquivosDados(true);
                dados.Trabalhos().Insert();
                dados.Trabalhos().SetString("Descricao", "Diário");
                dados.Trabalhos().Post();
                dados.AbrirArquivosDados(false);
            }
            std::filesystem::remove(pasta / ausente);
            // Taken after the removal, so any file the command brings back shows up as a
            // difference.
            const auto antes = NomesNaPasta(pasta.path());
            tarvo::platform::SetProgramFolderForTesting(pasta.path());
            std::ostringstream out, err;
            const int codigo = c.comando({}, out, err);
            tarvo::platform::SetProgramFolderForTesting({});
            EXPECT_EQ(codigo, 0) << err.str();
            EXPECT_EQ(NomesNaPasta(pasta.path()), antes);
        }
    }
}

TEST(ComandoListar, RefusesArguments) {
    std::ostringstream out, err;
    // Any argument makes --listar exit with 2 and print nothing on standard output.
    EXPECT_EQ(tarvo::cli::ComandoListar({"x"}, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str(), "");
}

#ifdef TARVO_EXE

// A copy of the program in a fresh folder: that folder is its program folder.
struct ProgramaCopiado {
    // pasta is declared before exe, so it is built first and exe can be formed from its path.
    TempDir pasta;
    std::filesystem::path exe = pasta / "TarvoBackup";
    // The copy's own folder is also where the test writes the data files the program reads.
    ProgramaCopiado() { std::filesystem::copy_file(TARVO_EXE, exe); }
};

// Without any display: the headless commands must not need one.
const std::vector<std::string> kSemTela = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"};

TEST(ProgramaListar, ARepeatedJobIdentifierIsNamedWithItsFile) {
    ProgramaCopiado p;
    {
        tarvo::store::JobStore dados(p.pasta.path());
        dados.AbrirArquivosDados(true);
        for (const char *descricao : {"um", "dois"}) {
            dados.Trabalhos().Insert();
            dados.Trabalhos().SetString("Descricao", descricao);
            dados.Trabalhos().Post();
        }
        dados.AbrirArquivosDados(false);
    }
    std::string jobs = ReadFileBytes(p.pasta / "Jobs.xml");
    // The 14 characters are exactly IDTrabalho="2", so the second job takes id 1 as well.
    jobs.replace(jobs.find("IDTrabalho=\"2\""), 14, "IDTrabalho=\"1\"");
    WriteFileBytes(p.pasta / "Jobs.xml", jobs);
    const auto r = RunProgram({p.exe.string(), "--listar"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    EXPECT_EQ(r.exitCode, 1);
    // The error must name both the file and the repeated id.
    EXPECT_NE(r.err.find((p.pasta / "Jobs.xml").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("IDTrabalho 1"), std::string::npos) << r.err;
}

TEST(ProgramaListar, EmptyFolderListsNothingWithoutADisplay) {
    ProgramaCopiado p;
    const auto r = RunProgram({p.exe.string(), "--listar"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

// Reads the flat JSON objects of expected-jobs.jsonl (string values only).
std::map<std::string, std::string> LerObjetoJson(const std::string &linha) {
    std::map<std::string, std::string> objeto;
    size_t i = 0;
    auto lerTexto = [&]() {
        std::string s;
        // Starts just after the next quote, so text between strings, such as colons, commas and
        // braces, is skipped.
        i = linha.find('"', i) + 1;
        while (linha[i] != '"') {
            if (linha[i] == '\\') {
                const char c = linha[++i];
                // Only n, r and t are turned into control characters; any other escaped character,
                // such as a quote or a backslash, is kept as itself.
                s += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
            } else {
                s += linha[i];
            }
            ++i;
        }
        ++i;
        return s;
    };
    // Strings are taken as alternating key and value, so every value must be quoted for the pairs
    // to line up.
    while (linha.find('"', i) != std::string::npos) {
        const std::string chave = lerTexto();
        objeto[chave] = lerTexto();
    }
    return objeto;
}

std::string Escapar(const std::string &s) {
    std::string r;
    for (char c : s)
        r += c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return r;
}

// "20240716T09:31:30883" or "20250101" (the file's form) as --listar writes it.
std::string DataListada(const std::string &arquivo) {
    // For "20240716T09:31:30883" this gives "2024-07-16 " followed by the eight characters from
    // position 9, "09:31:30"; for "20250101", which is only 8 long, the time becomes "00:00:00".
    std::string d = arquivo.substr(0, 4) + "-" + arquivo.substr(4, 2) + "-" + arquivo.substr(6, 2) + " ";
    return d + (arquivo.size() > 9 ? arquivo.substr(9, 8) : "00:00:00");
}

TEST(ProgramaListar, FilesOfTheOriginalProgramWithTheirChangeLog) {
    const auto origem = SharedDir() / "fixtures" / "original-datafiles";
    // Fails early with a clear message instead of failing on copy_file below.
    ASSERT_TRUE(std::filesystem::exists(origem / "Jobs.xml")) << "the shared fixtures are missing at " << origem;
    ProgramaCopiado p;
    // Senhas.xml is not copied, so the program must list these files without it.
    for (const char *nome : {"Jobs.xml", "Files.xml", "Config.xml"})
        std::filesystem::copy_file(origem / nome, p.pasta / nome);
    const auto r = RunProgram({p.exe.string(), "--listar"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    std::map<std::string, std::vector<std::string>> entradas; // job id -> entry lines
    std::map<std::string, std::string> trabalhos;             // job id -> job line
    std::string atual;
    for (const auto &l : Linhas(r.out)) {
        // A line starting with a tab is an entry and belongs to the last job line seen.
        if (!l.empty() && l[0] == '\t') {
            entradas[atual].push_back(l);
        } else {
            // The job id is the text before the first tab of its line.
            atual = l.substr(0, l.find('\t'));
            trabalhos[atual] = l;
        }
    }
    std::ifstream esperado(origem / "expected-jobs.jsonl");
    size_t quantos = 0;
    for (std::string linha; std::getline(esperado, linha);) {
        if (linha.empty())
            continue;
        ++quantos;
        auto job = LerObjetoJson(linha);
        const std::string id = job["IDTrabalho"];
        // ASSERT stops at the first missing job, since trabalhos[id] below would otherwise insert
        // an empty entry.
        ASSERT_TRUE(trabalhos.count(id)) << "job " << id << " missing in\n" << r.out;
        EXPECT_EQ(trabalhos[id], id + "\t" + Escapar(job["Descricao"]) + "\t" + DataListada(job["DataProxBak"]) + "\t" +
                                     job["ArquivoSaida"]);
    }
    // Together with the loop, this checks that the listing has no job the JSON file lacks.
    EXPECT_EQ(trabalhos.size(), quantos);
    // Entries as the change log leaves them: job 2's entry was modified after it was inserted.
    EXPECT_EQ(entradas["1"], (std::vector<std::string>{"\tD:\\Posto\\Sistema 1\\\t1\t1\t*.*",
                                                       "\tC:\\Temp\\Ordane.backup\t0\t0\t[Wizard]"}));
    EXPECT_EQ(entradas["2"], (std::vector<std::string>{"\tD:\\Posto\\Sistema 2\\\t1\t0\t*.doc *.xls"}));
    EXPECT_EQ(entradas["3"], (std::vector<std::string>{"\tD:\\Posto\\Sistema 3\\\t1\t1\t*.*"}));
}

TEST(ProgramaListar, UnreadableDataFileFailsWithTheMessageAndIsKept) {
    ProgramaCopiado p;
    // An empty file is unreadable rather than an empty table, unlike a missing file.
    WriteFileBytes(p.pasta / "Jobs.xml", "");
    const auto r = RunProgram({p.exe.string(), "--listar"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    // Besides the exit code, the reason must reach standard error, and standard output stays
    // empty.
    EXPECT_NE(r.err.find("Missing data provider or data packet"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(p.pasta / "Jobs.xml"), "");
}

TEST(ProgramaComandos, HelpAndUnknownCommands) {
    ProgramaCopiado p;
    const auto ajuda = RunProgram({p.exe.string(), "--ajuda"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    EXPECT_EQ(ajuda.exitCode, 0);
    // Every command, with its argument form, must appear in the help.
    for (const char *palavra : {"Uso:", "--listar", "--executar ID", "--compactar ARQUIVO PASTA", "--backups ID",
                                "--versoes ID [CAMINHO]", "--restaurar ID [--de AAAAMMDDhhmmss]", "--ajuda"})
        EXPECT_NE(ajuda.out.find(palavra), std::string::npos) << palavra;

    const auto desconhecido =
        RunProgram({p.exe.string(), "--nada"}, p.pasta.path(), std::chrono::seconds(30), kSemTela);
    // An unknown option exits with 2, the same code --listar gives for extra arguments.
    EXPECT_EQ(desconhecido.exitCode, 2);
    EXPECT_EQ(desconhecido.out, "");
    EXPECT_NE(desconhecido.err.find("--nada"), std::string::npos);
    // Along with naming the option, the usage text is printed to standard error.
    EXPECT_NE(desconhecido.err.find("Uso:"), std::string::npos);
}

#endif

} // namespace
