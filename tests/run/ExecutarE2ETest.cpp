// `TarvoBackup --executar ID` end to end: the real program in a program folder of its own, its data files
// written through the job store, real folders, archives checked by unzip and Python's zipfile.
#include "ApoioRun.h"
#include "platform/PrintableText.h"
#include "run/ExcluirArquivosAntigos.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"
#include "support/RunProgram.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

#ifdef TARVO_EXE

const std::string N1 = "|    ", N2 = "|    |   ", N3 = "|    |    |   ";

struct Item {
    std::string caminho;
    bool pasta, subpastas;
    std::string mascara;
};

struct ExecutarTest : ::testing::Test {
    TempDir dir;
    fs::path programa, origem, destino;

    void SetUp() override {
        fs::permissions(dir.path(), fs::perms::all);
        programa = dir / "programa";
        origem = dir / "origem";
        destino = dir / "destino";
        for (const auto &p : {programa, origem, destino})
            fs::create_directories(p);
        fs::copy_file(TARVO_EXE, programa / "TarvoBackup");
        for (const char *f : {"a.txt", "b.doc", "c.xls", "sub/d.txt", "sub/fundo/e.doc"}) {
            fs::create_directories((origem / f).parent_path());
            WriteFileBytes(origem / f, std::string(3000, 'x') + f);
        }
        WriteFileBytes(dir / "Ordane.backup", "PGDMP");
    }

    void CriarTrabalho(int32_t id, const std::string &arquivoSaida, const std::vector<Item> &itens,
                       const std::string &antes = "", const std::string &parametros = "", int32_t maximo = 12) {
        store::JobStore store(programa);
        store.AbrirArquivosDados(true);
        InserirTrabalho(store, id, "Trabalho " + std::to_string(id), arquivoSaida, maximo);
        auto &t = store.Trabalhos();
        t.Edit();
        t.SetString("BeforeEvent_ExeFile", antes);
        t.SetString("BeforeEvent_Param", parametros);
        t.SetBoolean("BeforeEvent_Aguard", true);
        t.Post();
        for (const auto &i : itens)
            InserirItem(store, i.caminho, i.pasta, i.subpastas, i.mascara);
        store.AbrirArquivosDados(false);
    }

    ProgramResult Executar(const std::vector<std::string> &args, bool comoNobody = false,
                           const std::vector<std::string> &ambiente = {}) {
        std::vector<std::string> argv;
        std::vector<std::string> env = ambiente;
        if (comoNobody) {
            argv = {"runuser", "-u", "nobody", "--"};
            // An ordinary user has a config folder of its own, where the program keeps the user's key.
            env.push_back("XDG_CONFIG_HOME=" + (dir / "config-nobody").string());
        }
        argv.push_back((programa / "TarvoBackup").string());
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, programa, std::chrono::seconds(120), env);
    }

    // The lines printed on stdout without their time stamps.
    static std::vector<std::string> Linhas(const std::string &saida) {
        std::vector<std::string> linhas;
        std::istringstream in(saida);
        static const std::regex carimbo(R"(^\d\d/\d\d/\d{4}( \d\d:\d\d:\d\d)?: )");
        for (std::string l; std::getline(in, l);)
            linhas.push_back(std::regex_replace(l, carimbo, ""));
        return linhas;
    }
    std::string Rel(const fs::path &p) const { return fs::relative(p, "/").string(); }
};

TEST_F(ExecutarTest, BacksUpRealFoldersAppliesRetentionAndPrintsTheLog) {
    for (int i = 1; i <= 12; ++i) {
        char nome[64];
        std::snprintf(nome, sizeof nome, "202001%02d000000_dados.zip", i);
        WriteFileBytes(destino / nome, "velho");
    }
    auto marca = dir / "antes.txt";
    CriarTrabalho(
        7, (destino / "dados.zip").string(),
        {{origem.string(), true, true, "*.txt *.doc"}, {(dir / "Ordane.backup").string(), false, false, "[Wizard]"}},
        "/bin/touch", marca.string());

    auto r = Executar({"--executar", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(marca));

    // Twelve archives remain: the new one (or two, when the entries straddle a second) and the newest old ones.
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    EXPECT_EQ(conjunto.size(), 12u);
    EXPECT_FALSE(fs::exists(destino / "20200101000000_dados.zip"));
    std::vector<std::string> novos;
    std::set<std::string> nomes;
    static const std::regex carimbado(R"(\d{14}_dados\.zip)");
    for (const auto &c : conjunto) {
        std::string nome = fs::path(c).filename().string();
        ASSERT_TRUE(std::regex_match(nome, carimbado)) << nome;
        if (nome.rfind("202001", 0) == 0)
            continue;
        novos.push_back(c);
        for (const auto &n : NamesReadersAccept(c))
            nomes.insert(n);
    }
    ASSERT_GE(novos.size(), 1u);
    ASSERT_LE(novos.size(), 2u);
    EXPECT_EQ(nomes, (std::set<std::string>{"Ordane.backup", Rel(origem / "a.txt"), Rel(origem / "b.doc"),
                                            Rel(origem / "sub/d.txt"), Rel(origem / "sub/fundo/e.doc")}));

    auto linhas = Linhas(r.out);
    std::vector<std::string> semArquivos, verificados;
    std::set<std::string> adicionados;
    for (const auto &l : linhas) {
        if (l.rfind(N3 + "[+] Adicionando novo arquivo: ", 0) == 0)
            adicionados.insert(l.substr(N3.size() + 30));
        else if (l.rfind(N1 + "Verificado: ", 0) == 0)
            verificados.push_back(l);
        else
            semArquivos.push_back(l);
    }
    // Each entry's archive is read back once it is closed: 4 + 1 files in two archives, or the first entry's
    // 4 files and then all 5 when both entries share one archive.
    const std::vector<std::string> verificadosEsperados =
        novos.size() == 2
            ? std::vector<std::string>{N1 + "Verificado: 4 arquivos íntegros.", N1 + "Verificado: 1 arquivos íntegros."}
            : std::vector<std::string>{N1 + "Verificado: 4 arquivos íntegros.",
                                       N1 + "Verificado: 5 arquivos íntegros."};
    EXPECT_EQ(verificados, verificadosEsperados) << r.out;
    ASSERT_GE(semArquivos.size(), 2u);
    EXPECT_TRUE(std::regex_match(semArquivos[semArquivos.size() - 2], std::regex(R"(Próximo backup \(.+\))")))
        << semArquivos[semArquivos.size() - 2];
    semArquivos.erase(semArquivos.end() - 2);
    std::vector<std::string> esperado = {"",
                                         "- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ",
                                         "<MANUAL>",
                                         "Descrição do backup: \"Trabalho 7\"",
                                         N1 + "Executando EVENTO automático antes do backup.",
                                         N2 + "Programa:/bin/touch",
                                         N2 + "Parâmetros: " + marca.string(),
                                         N1 + "_Fim (Evento)",
                                         N1 + "Compactando para o arquivo: " + (destino / "dados.zip").string(),
                                         N2 + "Efetuando backup da pasta: " + origem.string() + "(*.txt,*.doc)",
                                         N2 + "Efetuando backup do arquivo: " + (dir / "Ordane.backup").string(),
                                         N1 + "_Finalizando arquivo: " + novos.back(),
                                         N1 + "_Não existe evento automático definido após o backup.",
                                         "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _"};
    EXPECT_EQ(semArquivos, esperado) << r.out;
    EXPECT_EQ(adicionados,
              (std::set<std::string>{(origem / "a.txt").string(), (origem / "b.doc").string(),
                                     (origem / "sub/d.txt").string(), (origem / "sub/fundo/e.doc").string(),
                                     (dir / "Ordane.backup").string()}));

    // The log file holds the same run (Windows-1252), and the job's last backup time was stored.
    std::string arquivoLog = ReadFileBytes(programa / "TarvoBackup.log");
    EXPECT_NE(arquivoLog.find("IN\xCD"
                              "CIO"),
              std::string::npos);
    EXPECT_NE(arquivoLog.find("_Finalizando arquivo: " + novos.back()), std::string::npos);
    store::JobStore store(programa);
    store.AbrirArquivosDados(true);
    ASSERT_TRUE(store.Trabalhos().Locate("IDTrabalho", 7));
    EXPECT_GT(store.Trabalhos().AsDateTime("DataUltimoBak"), 0);
}

// File names are the outside world's: a terminal escape, a bell, a line break, a C1 control or bytes that are no
// UTF-8 in a name reach the terminal and the log files escaped, one line per message, and the archive keeps the
// name as it is.
TEST_F(ExecutarTest, ControlCharactersInFileNamesReachTheTerminalAndTheLogEscaped) {
    struct Caso {
        std::string nome, escrito;
    } casos[] = {
        {"cor\x1b[31m.txt", "cor\\x1B[31m.txt"},
        {"sino\a.txt", "sino\\x07.txt"},
        {"quebra\n01-01-2024 linha falsa.txt", "quebra\\n01-01-2024 linha falsa.txt"},
        {"c1\xc2\x9b"
         "2J.txt",
         "c1\\u009B2J.txt"},
        {"latin1 \xe9.txt", "latin1 \\xE9.txt"},
    };
    const fs::path estranhos = dir / "estranhos\x1b]0;titulo\x07";
    fs::create_directories(estranhos);
    for (const Caso &c : casos)
        WriteFileBytes(estranhos / c.nome, "conteúdo");
    CriarTrabalho(3, (destino / "dados.zip").string(), {{estranhos.string(), true, false, "*.txt"}});

    // Line ends (CR LF in the log files, whose separator line is a lone CR) and, in the tabular outputs, tabs are
    // the format's own; nothing else below 0x20, no DEL, no C1.
    auto semControles = [](const std::string &texto, const char *onde, bool tabulado = false) {
        for (size_t i = 0; i < texto.size(); ++i) {
            const auto c = static_cast<unsigned char>(texto[i]);
            const bool formato = c == '\n' || c == '\r' || (tabulado && c == '\t');
            EXPECT_TRUE(formato || (c >= 0x20 && c != 0x7F)) << onde << " byte " << i << ": " << int(c);
            if (c == '\r') {
                EXPECT_TRUE(i + 1 < texto.size() && (texto[i + 1] == '\n' || texto.substr(i + 1, 2) == "\r\n"))
                    << onde << " byte " << i;
            }
        }
        EXPECT_EQ(texto.find("\xc2\x9b"), std::string::npos) << onde;
    };
    auto r = Executar({"--executar", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    semControles(r.out, "saída");
    semControles(r.err, "erros");
    const std::string log = ReadFileBytes(programa / "TarvoBackup.log");
    semControles(log, "TarvoBackup.log");
    semControles(ReadFileBytes(programa / "TarvoBackup-historico.log"), "histórico");
    const std::vector<std::string> linhas = Linhas(r.out);
    const std::string pastaEscrita = platform::PrintableText(estranhos.string());
    for (const Caso &c : casos) {
        const std::string linha = N3 + "[+] Adicionando novo arquivo: " + pastaEscrita + "/" + c.escrito;
        EXPECT_NE(std::find(linhas.begin(), linhas.end(), linha), linhas.end()) << linha << "\n" << r.out;
    }
    // The archive is sound and holds names that the log showed escaped (the reader's view of them differs).
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    const std::vector<std::string> nomes = NamesReadersAccept(conjunto[0]);
    EXPECT_NE(std::find(nomes.begin(), nomes.end(), Rel(estranhos / casos[0].nome)), nomes.end());

    // --listar keeps its format (a tab or a line break inside a value escaped) with every other control escaped.
    auto listar = Executar({"--listar"});
    EXPECT_EQ(listar.exitCode, 0) << listar.err;
    semControles(listar.out, "--listar", true);
    EXPECT_NE(listar.out.find("\t" + pastaEscrita + "\t1\t0\t*.txt\n"), std::string::npos) << listar.out;
    auto estado = Executar({"--estado"});
    semControles(estado.out, "--estado", true);
    semControles(estado.err, "--estado (erros)");
}

TEST_F(ExecutarTest, ExitCodes) {
    CriarTrabalho(1, (dir / "nao_existe" / "dados.zip").string(), {{(origem / "a.txt").string(), false, false, ""}});
    struct Caso {
        std::vector<std::string> args;
        int codigo;
    } casos[] = {{{"--executar"}, 2},
                 {{"--executar", "x"}, 2},
                 {{"--executar", "1", "2"}, 2},
                 {{"--executar", "99"}, 2},
                 {{"--executar", "1"}, 1}}; // the archive cannot be created: an error ends the run
    for (const auto &c : casos) {
        auto r = Executar(c.args);
        EXPECT_EQ(r.exitCode, c.codigo) << c.args.size() << r.out << r.err;
        if (c.codigo != 0) {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// One code per outcome, the first of 1, 5, 4, 3 when several apply.
TEST_F(ExecutarTest, ExitCodesTellWhatHappened) {
    const std::string bom = (destino / "dados.zip").string();
    const std::string semPasta = (dir / "nao_existe" / "dados.zip").string();
    const Item pasta{origem.string(), true, true, "*.txt"};
    const Item sumida{(dir / "desconectado").string(), true, true, "*.*"};
    const std::string falha = EscreverScript(dir / "falha.sh", "exit 3");
    // Ctrl+C while the waited-for before-command runs.
    const std::string interrompe = EscreverScript(dir / "interrompe.sh", "kill -INT $PPID; sleep 20");
    struct Caso {
        const char *nome;
        std::string arquivoSaida;
        std::vector<Item> itens;
        std::string antes;
        int codigo;
    } casos[] = {
        {"every entry archived", bom, {pasta}, "", 0},
        {"archive cannot be created", semPasta, {pasta}, "", 1},
        {"source folder missing", bom, {pasta, sumida}, "", 3},
        {"cancelled", bom, {pasta}, interrompe, 4},
        {"before-command failed", bom, {pasta}, falha, 5},
        {"error wins over a failed command", semPasta, {pasta}, falha, 1},
        {"a failed command wins over a missing entry", bom, {sumida}, falha, 5},
    };
    int32_t id = 0;
    for (const Caso &c : casos) {
        CriarTrabalho(++id, c.arquivoSaida, c.itens, c.antes);
        auto r = Executar({"--executar", std::to_string(id)});
        EXPECT_EQ(r.exitCode, c.codigo) << c.nome << "\n" << r.out << r.err;
    }
}

TEST_F(ExecutarTest, FullDiskFailsKeepsTheGoodArchiveAndLeavesNoEmptyOne) {
    // A 96 KiB file size limit stands for a small full disk: the 300 KB of noise cannot be written.
    std::string ruido(300 * 1024, '\0');
    uint32_t x = 12345;
    for (char &c : ruido)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    WriteFileBytes(origem / "grande.bin", ruido);
    WriteFileBytes(destino / "20200101000000_dados.zip", "arquivo bom");
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, false, "*.bin"}}, "", "", 1);
    auto comLimite = [&](const std::vector<std::string> &args) {
        std::string comando = "trap '' XFSZ; ulimit -f 192; exec \"$0\" \"$@\"";
        std::vector<std::string> argv = {"/bin/sh", "-c", comando, (programa / "TarvoBackup").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, programa, std::chrono::seconds(120));
    };

    auto r = comLimite({"--executar", "1"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("File too large"), std::string::npos) << r.out;
    EXPECT_EQ(run::ListarConjuntoRetencao(destino.string(), "*dados.zip"),
              (std::vector<std::string>{(destino / "20200101000000_dados.zip").string()}));
    EXPECT_NE(ReadFileBytes(programa / "TarvoBackup.log").find("File too large"), std::string::npos);

    r = comLimite({"--compactar", (destino / "manual.zip").string(), origem.string(), "*.bin"});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(destino / "manual.zip"));
}

TEST_F(ExecutarTest, DataFilesThatCannotBeWrittenEndWithAMessageNotAnAbort) {
    ASSERT_EQ(geteuid(), 0u) << "needs root to run the program as another user (./test.sh runs as root)";
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, false, "*.txt"}});
    // cron under a user who may read the program folder but not write it
    for (const auto &p : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(p.path(), fs::perms::all);
    fs::permissions(programa, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const char *f : {"Jobs.xml", "Files.xml", "Config.xml"})
        fs::permissions(programa / f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
    // A program folder its user cannot write is an installed program, whose data live in the user's own folder:
    // the data folder is named here, as a service account's is.
    auto r = Executar({"--executar", "1"}, true, {"TARVO_PASTA_DADOS=" + programa.string()});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find((programa / "Jobs.xml").string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    // Without it, a user whose home cannot hold the data folder gets a message, not an abort.
    auto semPasta = Executar({"--executar", "1"}, true);
    EXPECT_EQ(semPasta.exitCode, 1) << semPasta.out << semPasta.err;
    EXPECT_NE(semPasta.err.find("Erro na pasta de dados: "), std::string::npos) << semPasta.err;
    EXPECT_EQ(semPasta.err.find("terminate"), std::string::npos) << semPasta.err;
}

TEST_F(ExecutarTest, RunsAtIdlePriorityAndStartsCommandsAtNormalPriority) {
    const auto registro = dir / "prioridade.txt";
    const std::string script = EscreverScript(
        dir / "prioridade.sh", "chrt -p $PPID | head -n1 > " + registro.string() + "; ionice -p $PPID >> " +
                                   registro.string() + "; chrt -p $$ | head -n1 >> " + registro.string());
    for (const auto &p : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(p.path(), fs::perms::all);
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, false, "*.txt"}}, script);
    auto r = Executar({"--executar", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::istringstream linhas(ReadFileBytes(registro));
    std::string programaCpu, programaEs, comandoCpu;
    std::getline(linhas, programaCpu);
    std::getline(linhas, programaEs);
    std::getline(linhas, comandoCpu);
    EXPECT_NE(programaCpu.find("SCHED_IDLE"), std::string::npos) << programaCpu;
    EXPECT_NE(programaEs.find("idle"), std::string::npos) << programaEs;
    EXPECT_NE(comandoCpu.find("SCHED_OTHER"), std::string::npos) << comandoCpu;
}

TEST_F(ExecutarTest, UnreadableFileIsLeftOutAndTheCodeIsThree) {
    const bool root = geteuid() == 0;
    WriteFileBytes(origem / "trancado.txt", "segredo");
    fs::permissions(origem / "trancado.txt", fs::perms::none);
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, false, "*.txt"}});
    if (root) { // run as an ordinary user, for whom a file can be unreadable
        for (const auto &p : fs::recursive_directory_iterator(dir.path())) {
            if (p.path() != origem / "trancado.txt")
                fs::permissions(p.path(), fs::perms::all);
        }
    }
    auto r = Executar({"--executar", "1"}, root);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    auto linhas = Linhas(r.out);
    auto it = std::find(linhas.begin(), linhas.end(), ">>> OCORREU UM ERRO !!! <<<");
    ASSERT_NE(it, linhas.end()) << r.out;
    EXPECT_EQ(*(it + 1), "Arquivo: " + (origem / "trancado.txt").string());
    EXPECT_EQ(linhas.back(), "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _");
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(conjunto[0]), (std::vector<std::string>{Rel(origem / "a.txt")}));
}

// Items of a source folder that are not files (a FIFO, a socket, a link to a device, a link that leads nowhere, a
// loop of links) never hold the run: each is named in the log, every regular file is archived, and the code says
// files were left out. The check of a FIFO or of a link answers at once.
TEST_F(ExecutarTest, ItemsThatAreNotFilesAreNamedAndTheCodeIsThree) {
    MakeFifo(origem / "fila");
    MakeSocket(origem / "tomada");
    fs::create_symlink("/dev/zero", origem / "sub" / "zeros");
    fs::create_symlink("nao-existe", origem / "sub" / "quebrado.txt");
    MakeLinkLoop(origem / "laco");
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, true, "*.*"}});
    auto r = Executar({"--executar", "1"});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    auto linhas = Linhas(r.out);
    for (const fs::path &p : {origem / "fila", origem / "tomada", origem / "sub" / "zeros",
                              origem / "sub" / "quebrado.txt", origem / "laco", origem / "laco2"})
        EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Arquivo: " + p.string()), linhas.end()) << p << r.out;
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    std::vector<std::string> esperados;
    for (const char *f : {"a.txt", "b.doc", "c.xls", "sub", "sub/d.txt", "sub/fundo", "sub/fundo/e.doc"})
        esperados.push_back(Rel(origem / f) + (fs::is_directory(origem / f) ? "/" : ""));
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(NamesReadersAccept(conjunto[0]), esperados);

    fs::create_symlink(conjunto[0], destino / "link.zip");
    for (const fs::path &p : {origem / "fila", destino / "link.zip"}) {
        auto verificar = Executar({"--verificar", p.string()});
        EXPECT_EQ(verificar.exitCode, 2) << p << verificar.err;
    }
}

// A log that another process keeps appending to while the run reads it. The run ends (it is not led along as
// the file grows), and what it archived is one whole version, a prefix of the file as it is now, or the file is
// named as changed and the code is 3; never a mix passed off with code 0. (Which of the two happens depends on
// whether the writer got a core during each read; the seams of the archiver's tests make each case certain.)
TEST_F(ExecutarTest, AFileAnotherProcessKeepsAppendingToIsWholeOrNamed) {
    const fs::path log = origem / "cresce.log";
    WriteFileBytes(log, std::string(2u << 20, 'l'));
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, false, "*.log"}});
    const pid_t escritor = fork();
    ASSERT_GE(escritor, 0);
    if (escritor == 0) {
        execl("/bin/sh", "sh", "-c", "n=0; while :; do n=$((n+1)); echo \"linha $n\" >> \"$0\"; sleep 0.001; done",
              log.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    auto r = Executar({"--executar", "1"});
    kill(escritor, SIGKILL);
    waitpid(escritor, nullptr, 0);
    const bool nomeado = r.out.find("O arquivo " + log.string() + " mudou enquanto era lido") != std::string::npos;
    EXPECT_EQ(r.exitCode, nomeado ? 3 : 0) << r.out << r.err;
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(conjunto[0]), (std::vector<std::string>{Rel(log)}));
    const std::string guardado = StoredBytes(conjunto[0], Rel(log));
    const std::string agora = ReadFileBytes(log);
    EXPECT_GE(guardado.size(), 2u << 20);
    if (!nomeado) {
        EXPECT_EQ(agora.compare(0, guardado.size(), guardado), 0) << "not a prefix of the file";
    }
}

// A folder the run's user may list but not enter (read without search permission): its files cannot be looked
// at, and each is named instead of being passed over.
TEST_F(ExecutarTest, FilesOfAFolderThatCannotBeEnteredAreNamedAndTheCodeIsThree) {
    const bool root = geteuid() == 0;
    fs::create_directories(origem / "fechada");
    WriteFileBytes(origem / "fechada" / "dentro.txt", "não alcançável");
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, true, "*.txt"}});
    for (const auto &p : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(p.path(), fs::perms::all);
    fs::permissions(origem / "fechada", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    auto r = Executar({"--executar", "1"}, root); // root enters every folder: run as an ordinary user
    fs::permissions(origem / "fechada", fs::perms::all);
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    auto linhas = Linhas(r.out);
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), "Arquivo: " + (origem / "fechada" / "dentro.txt").string()),
              linhas.end())
        << r.out;
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    EXPECT_EQ(NamesReadersAccept(conjunto[0]),
              (std::vector<std::string>{Rel(origem / "a.txt"), Rel(origem / "sub/d.txt")}));
}

// The terminal's Ctrl+C (SIGINT) and SIGTERM during the run are the run's cancel request: the waited-for
// before-command is ended, the run stops at its checkpoint, nothing is archived, and the program ends in order
// (not killed by the signal), its data files written.
TEST_F(ExecutarTest, InterruptOrTerminateDuringTheRunCancelsIt) {
    CriarTrabalho(1, (destino / "dados.zip").string(), {{origem.string(), true, true, "*.txt"}}, "/bin/sleep", "60");
    for (const char *sinal : {"INT", "TERM"}) {
        const auto inicio = std::chrono::steady_clock::now();
        auto r = RunProgram({"timeout", "--foreground", "--preserve-status", "-s", sinal, "4",
                             (programa / "TarvoBackup").string(), "--executar", "1"},
                            programa, std::chrono::seconds(120));
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(40)) << sinal;
        EXPECT_NE(r.exitCode, -1) << sinal << r.out << r.err;
        const auto linhas = Linhas(r.out);
        EXPECT_EQ(std::count(linhas.begin(), linhas.end(), ">>> CANCELADO PELO USUÁRIO ! <<<"), 2) << sinal << r.out;
        EXPECT_EQ(std::find(linhas.begin(), linhas.end(),
                            N1 + "Compactando para o arquivo: " + (destino / "dados.zip").string()),
                  linhas.end())
            << r.out;
        EXPECT_TRUE(fs::is_empty(destino)) << sinal;
        store::JobStore store(programa);
        store.AbrirArquivosDados(true);
        EXPECT_TRUE(store.FalhasAbertura().empty());
        EXPECT_TRUE(store.Trabalhos().Locate("IDTrabalho", 1));
    }
}

// The state each run leaves is what --estado reports; --verificar checks any archive; the check can be
// switched off for measurements.
TEST_F(ExecutarTest, EstadoAndVerificarAfterRealRuns) {
    CriarTrabalho(4, (destino / "dados.zip").string(), {{origem.string(), true, true, "*.*"}});
    auto antes = Executar({"--estado"});
    EXPECT_EQ(antes.exitCode, 0) << antes.err; // never run, and not overdue
    EXPECT_EQ(antes.out, "4\tTrabalho 4\tnunca executado\t\t\tok\n");

    auto r = Executar({"--executar", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    auto conjunto = run::ListarConjuntoRetencao(destino.string(), "*dados.zip");
    ASSERT_EQ(conjunto.size(), 1u);
    const std::string arquivo = conjunto[0];
    auto estado = Executar({"--estado"});
    EXPECT_EQ(estado.exitCode, 0) << estado.err;
    EXPECT_EQ(estado.out, "4\tTrabalho 4\tsucesso\t0.0\t" + arquivo + "\tok\n");

    auto valido = Executar({"--verificar", arquivo});
    EXPECT_EQ(valido.exitCode, 0) << valido.err;
    EXPECT_EQ(valido.out, "Verificado: 5 arquivos íntegros.\n");

    // The archive cut after the run: damaged. A missing one: unreadable.
    fs::resize_file(arquivo, fs::file_size(arquivo) - 1);
    auto cortado = Executar({"--verificar", arquivo});
    EXPECT_EQ(cortado.exitCode, 1);
    EXPECT_NE(cortado.err.find("está danificado"), std::string::npos) << cortado.err;
    EXPECT_EQ(Executar({"--verificar", (destino / "nada.zip").string()}).exitCode, 2);
    EXPECT_EQ(Executar({"--verificar"}).exitCode, 2);

    // Switched off: no check line, and the state says the archive was not verified.
    fs::remove(arquivo);
    auto semVerificar = Executar({"--executar", "4"}, false, {"TARVO_VERIFICAR_ARQUIVOS=0"});
    ASSERT_EQ(semVerificar.exitCode, 0) << semVerificar.out;
    EXPECT_EQ(semVerificar.out.find("Verificado:"), std::string::npos) << semVerificar.out;
    EXPECT_FALSE(store::EstadoTrabalhos(programa).Ler()[4].verificado);
}

#else

TEST(ExecutarTest, NeedsTheProgram) {
    GTEST_FAIL() << "built without the program (TARVO_BUILD_APP=OFF): the end-to-end cases need it";
}

#endif

} // namespace
