// Before- and after-commands: the command line and working folder, waiting, the Cancel toggle ending a
// running command, PGPASSWORD for the dump process alone, exit codes.
#include "ApoioRun.h"
#include "platform/SecretBox.h"
#include "run/ComandoExterno.h"
#include "run/DumpOrdane.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Prefixes of level-1 and level-2 log lines. A level-0 line has no '|', which is how the password
// test tells one apart.
const std::string N1 = "|    ", N2 = "|    |   ";

// TearDown calls comandos.Finalizar so that a command a test left running, such as the unwaited
// sleep, is not left to the next test.
struct ComandosTest : ::testing::Test {
    AmbienteRun a;
    void SetUp() override { a.AdicionarTrabalho(1, "x", a.Destino()); }
    void TearDown() override { a.comandos.Finalizar(); }
    // Field names are built from the event. Before's wait flag is stored as a boolean, true only
    // for "True", while After's keeps the text, whose first character decides (see
    // AfterEventWaitsByTheFirstCharacterOfItsText).
    void Comando(const std::string &evento, const std::string &exe, const std::string &param,
                 const std::string &aguardar) {
        a.DefinirTrabalho([&](store::Table &t) {
            t.SetString(evento + "Event_ExeFile", exe);
            t.SetString(evento + "Event_Param", param);
            if (evento == "After")
                t.SetString("AfterEvent_Aguard", aguardar);
            else
                t.SetBoolean("BeforeEvent_Aguard", aguardar == "True");
        });
    }
    std::string Saida() const { return ReadFileBytes(a.pasta / "saida.txt"); }
    // A run whose before- and after-commands write "antes=" and "depois=" with the database password they got
    // (PGPASSWORD, or "nada") to saida.txt; returns the script.
    std::string ExecutarComandosQueMostramASenha() {
        // ${PGPASSWORD-nada} prints "nada" only when the variable is unset. The second argument is
        // the output file, appended to so both commands' lines accumulate.
        auto script = EscreverScript(a.pasta / "senha.sh", "echo \"$1=${PGPASSWORD-nada}\" >> \"$2\"");
        auto saida = (a.pasta / "saida.txt").string();
        Comando("Before", script, "antes " + saida, "True");
        Comando("After", script, "depois " + saida, "True");
        // The item only has to let the run reach its commands.
        a.AdicionarItem("f", false, false, "");
        a.execucao->btnIniciarClick();
        return script;
    }
};

TEST_F(ComandosTest, CommandLineWordsWorkingFolderAndLogLines) {
    fs::create_directories(a.pasta / "ferramentas");
    auto script = EscreverScript(a.pasta / "ferramentas" / "copia.sh",
                                 "pwd > ../saida.txt; for p in \"$@\"; do echo \"[$p]\" >> ../saida.txt; done");
    // The expected output shows the splitting: double and single quotes group words and a
    // backslash keeps a space, while $HOME stays unexpanded and ';' is an ordinary character, so
    // no shell reads the line.
    const std::string params = "/q \"a b\" 'c d' e\\ f $HOME;x";
    Comando("Before", script, params, "True");
    a.execucao->ExecutarEvento("Before");
    // canonical is taken on the folder so that pwd's fully resolved path can match; the working
    // folder is the script's own folder.
    EXPECT_EQ(Saida(), fs::canonical(a.pasta / "ferramentas").string() + "\n[/q]\n[a b]\n[c d]\n[e f]\n[$HOME;x]\n");
    EXPECT_EQ(a.Linhas(),
              (std::vector<std::string>{N1 + "Executando EVENTO automático antes do backup.", N2 + "Programa:" + script,
                                        N2 + "Parâmetros: " + params, N1 + "_Fim (Evento)"}));
    // The program is quoted and followed by a space even with no parameters. PastaDeTrabalho keeps
    // the trailing slash.
    EXPECT_EQ(run::LinhaDeComando("/ferramentas/copia.bat", "/q"), "\"/ferramentas/copia.bat\" /q");
    EXPECT_EQ(run::LinhaDeComando("/ferramentas/copia.bat", ""), "\"/ferramentas/copia.bat\" ");
    EXPECT_EQ(run::PastaDeTrabalho("/ferramentas/copia.bat"), "/ferramentas/");
    EXPECT_FALSE(a.view.faixaEspera);
}

TEST_F(ComandosTest, NoCommandAndAProgramThatCannotStart) {
    a.execucao->ExecutarEvento("Before");
    // With no command set, only one line is logged.
    EXPECT_EQ(a.Linhas(), (std::vector<std::string>{N1 + "_Não existe evento automático definido antes do backup."}));
    Comando("After", "/nao/existe/programa", "-x", "True");
    a.execucao->ExecutarEvento("After");
    auto linhas = a.Linhas();
    // A program that cannot start still logs the opening and the closing "_Fim (Evento)" lines.
    // The two lines between them are not checked.
    ASSERT_EQ(linhas.size(), 5u);
    EXPECT_EQ(linhas[1], N1 + "Executando EVENTO automático após o backup.");
    EXPECT_EQ(linhas[4], N1 + "_Fim (Evento)");
}

TEST_F(ComandosTest, AfterEventWaitsByTheFirstCharacterOfItsText) {
    // The script sleeps before writing the marker, so the marker exists right after ExecutarEvento
    // returns only if the event waited.
    auto script = EscreverScript(a.pasta / "lento.sh", "sleep 0.3; echo fim > \"$1\"");
    struct Caso {
        std::string valor;
        bool espera;
    } casos[] = {{"True", true},   {"T", true},  {"yes", true}, {"Y", true},   {"t", true},
                 {"False", false}, {"F", false}, {"", false},   {"no", false}, {" True", false}};
    int i = 0;
    for (const auto &c : casos) {
        auto marca = a.pasta / ("marca" + std::to_string(i++));
        Comando("After", script, marca.string(), c.valor);
        a.execucao->ExecutarEvento("After");
        EXPECT_EQ(fs::exists(marca), c.espera) << "\"" << c.valor << "\"";
        // Deals with the previous command before the next case starts.
        a.comandos.Finalizar();
    }
}

TEST_F(ComandosTest, CancelEndsARunningCommandOnlyWhileItRuns) {
    // Not waited, so ExecutarEvento returns while sleep 30 still runs, and Atual exposes the
    // process.
    Comando("After", "/bin/sleep", "30", "False");
    a.execucao->ExecutarEvento("After");
    auto processo = a.comandos.Atual();
    ASSERT_TRUE(processo && processo->Running());
    a.execucao->dxbrlrgbtn11Click();
    EXPECT_TRUE(a.view.cancelarPrincipal);
    // The toggle ended the process well before its 30 seconds, and the cancellation is logged
    // once.
    EXPECT_TRUE(processo->WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(a.Contar(">>> CANCELADO PELO USUÁRIO ! <<<"), 1);
    // Pressed again (toggle up) after the command has ended: nothing more happens.
    a.execucao->dxbrlrgbtn11Click();
    EXPECT_FALSE(a.view.cancelarPrincipal);
    EXPECT_EQ(a.Contar(">>> CANCELADO PELO USUÁRIO ! <<<"), 1);
    // The quick-access toggle flips the main one.
    a.execucao->dxBarButton10Click();
    EXPECT_TRUE(a.view.cancelarPrincipal);
}

// The view's hook runs while the run processes events during the waited sleep. It presses Cancel
// only while the toggle is up, so it presses once.
TEST_F(ComandosTest, CancelDuringAWaitedCommandEndsItAndTheRunStops) {
    Comando("Before", "/bin/sleep", "30", "True");
    a.AdicionarItem("f", false, false, "");
    a.view.aoProcessarEventos = [&] {
        if (!a.view.cancelarPrincipal)
            a.execucao->dxbrlrgbtn11Click();
    };
    auto inicio = std::chrono::steady_clock::now();
    a.execucao->btnIniciarClick();
    // Ten seconds is far below the sleep's 30, so the wait was cut short and no entry was added.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
    EXPECT_TRUE(a.arquivador.adicoes.empty());
    EXPECT_EQ(a.Contar(">>> CANCELADO PELO USUÁRIO ! <<<"), 2); // the toggle, then the run's checkpoint
    EXPECT_FALSE(a.view.cancelarPrincipal);
}

// The dump holds the whole database: under the usual umask, in a temporary folder every user can write (a
// shared /tmp), the file the dump command writes is readable by its owner alone; a command that does not
// write the dump is left to the umask.
TEST_F(ComandosTest, DumpFileIsTheOwnersAloneWhateverTheUmask) {
    // A shared, sticky, writable-by-all folder like /tmp. TMPDIR points ArquivoDumpOrdane into it.
    TempDir compartilhada;
    fs::permissions(compartilhada.path(), fs::perms::all | fs::perms::sticky_bit);
    ScopedEnv tmp("TMPDIR", compartilhada.path().string());
    // Under umask 022 a new file would come out rw-r--r--.
    const mode_t umaskAntiga = ::umask(022);
    const std::string dump = run::ArquivoDumpOrdane();
    // A dump already there and readable by all shows the permissions are narrowed, not merely set
    // on a new file.
    WriteFileBytes(dump, "dump anterior, legível por todos");
    fs::permissions(dump,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // Stands in for pg_dump: writes the file named after -f, as pg_dump does (open with truncation).
    auto script =
        EscreverScript(a.pasta / "pg_dump", "while [ \"$1\" != -f ]; do shift; done; echo \"base inteira\" > \"$2\"");
    run::TOrdaneParams params{"127.0.0.1", "postgres", "ordane", ""};
    // The script relies on the built parameters putting the dump path right after -f.
    Comando("Before", script, run::ParametrosDumpOrdane(params, false), "True");
    a.execucao->ExecutarEvento("Before");
    const auto outro = a.pasta / "outro.txt";
    auto comum = EscreverScript(a.pasta / "comum.sh", "echo x > \"$1\"");
    Comando("Before", comum, outro.string(), "True");
    a.execucao->ExecutarEvento("Before");
    ::umask(umaskAntiga);
    EXPECT_EQ(ReadFileBytes(dump), "base inteira\n");
    // Masking with perms::all drops the file-type bits before comparing.
    EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The ordinary command's file keeps what the umask gives.
    EXPECT_EQ(fs::status(outro).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// The dump file is the program's own or the dump does not run: a link left in its place is removed (its target
// untouched), and in a folder that others may change without the sticky bit the command is not started, the
// refusal named in the log and the event failed.
TEST_F(ComandosTest, TheDumpWritesOnlyAFileOfTheProgramsOwn) {
    auto script =
        EscreverScript(a.pasta / "pg_dump", "while [ \"$1\" != -f ]; do shift; done; echo \"base inteira\" > \"$2\"");
    const run::TOrdaneParams params{"127.0.0.1", "postgres", "ordane", ""};
    struct Caso {
        const char *nome;
        fs::perms pasta;
        bool link;
        bool executa;
    } casos[] = {
        {"link no lugar do dump", fs::perms::owner_all, true, true},
        {"pasta compartilhada com sticky", fs::perms::all | fs::perms::sticky_bit, true, true},
        {"pasta de todos sem sticky", fs::perms::all, false, false},
        {"pasta do grupo sem sticky", fs::perms::owner_all | fs::perms::group_all, false, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Fresh folders per case. The link target lives in fora, outside the temporary folder.
        TempDir tmp, fora;
        fs::permissions(tmp.path(), c.pasta);
        ScopedEnv pastaTemporaria("TMPDIR", tmp.path().string());
        const fs::path alvo = fora / "alheio.txt";
        WriteFileBytes(alvo, "de outro");
        if (c.link)
            fs::create_symlink(alvo, run::ArquivoDumpOrdane());
        Comando("Before", script, run::ParametrosDumpOrdane(params, false), "True");
        // Clearing the log makes TemLinha see only this case's lines.
        a.log->Limpar();
        a.execucao->ExecutarEvento("Before");
        EXPECT_EQ(ReadFileBytes(alvo), "de outro");
        if (c.executa) {
            EXPECT_FALSE(fs::is_symlink(run::ArquivoDumpOrdane()));
            EXPECT_EQ(ReadFileBytes(run::ArquivoDumpOrdane()), "base inteira\n");
        } else {
            EXPECT_FALSE(fs::exists(run::ArquivoDumpOrdane()));
            EXPECT_TRUE(a.TemLinha("|    Aviso: o arquivo " + run::ArquivoDumpOrdane() +
                                   " não pôde ser criado só para o usuário: a pasta " + tmp.path().string() +
                                   " pode ser alterada por outros usuários; o programa não foi executado."))
                << a.log->Texto();
        }
    }
}

TEST_F(ComandosTest, DatabasePasswordReachesTheBeforeCommandAlone) {
    // The password is kept for job 1, the fixture's job.
    a.store->GuardarSenhaBanco(1, "s3nh@ secreta");
    const std::string script = ExecutarComandosQueMostramASenha();
    // Only the before-command saw the password, and the test process's own environment never holds
    // it, so a later direct call also gets "nada".
    EXPECT_EQ(Saida(), "antes=s3nh@ secreta\ndepois=nada\n");
    EXPECT_EQ(std::getenv("PGPASSWORD"), nullptr);
    EXPECT_TRUE(run::ExecutarEAguardar(script, "outro " + (a.pasta / "saida.txt").string(), true));
    EXPECT_EQ(Saida(), "antes=s3nh@ secreta\ndepois=nada\noutro=nada\n");
    // The password is never logged.
    EXPECT_EQ(a.log->Texto().find("s3nh@"), std::string::npos);
}

// A kept password protected with another user's key (cron running as someone else): the before-command does
// not run without it; a level-0 line says why, and the run goes on.
TEST_F(ComandosTest, AKeptPasswordThatCannotBeOpenedFailsTheBeforeCommandsStep) {
    // Protected while XDG_CONFIG_HOME points at another folder, which the test uses as another
    // user's key. ScopedEnv restores the variable when the block ends.
    std::string protegidaPorOutro;
    {
        TempDir outro;
        ScopedEnv chave("XDG_CONFIG_HOME", outro.path().string());
        protegidaPorOutro = platform::ProtectSecret("s3nh@");
    }
    // Senhas.xml is written by hand with that protected value for job 1, then the data files are
    // reopened so the store reads it.
    WriteFileBytes(a.pasta / "dados" / "Senhas.xml",
                   "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                   "<FIELD attrname=\"IDTrabalho\" fieldtype=\"i4\"/>"
                   "<FIELD attrname=\"SenhaBanco\" fieldtype=\"string\" WIDTH=\"255\"/></FIELDS><PARAMS/>"
                   "</METADATA><ROWDATA><ROW IDTrabalho=\"1\" SenhaBanco=\"" +
                       protegidaPorOutro + "\"/></ROWDATA></DATAPACKET>");
    a.store->AbrirArquivosDados(true);
    // Job 1 must still be there after reopening for the run to find it.
    ASSERT_TRUE(a.store->Trabalhos().Locate("IDTrabalho", 1));
    ExecutarComandosQueMostramASenha();
    // The before-command never ran; the after-command still did and got no password.
    EXPECT_EQ(Saida(), "depois=nada\n");
    const auto linhas = a.Linhas();
    const auto erro = std::find_if(linhas.begin(), linhas.end(), [](const std::string &l) {
        return l.find("senha do banco de dados guardada com este trabalho n\xC3\xA3o p\xC3\xB4"
                      "de ser aberta") != std::string::npos;
    });
    ASSERT_NE(erro, linhas.end());
    EXPECT_EQ(erro->find('|'), std::string::npos) << "a level-0 line: " << *erro;
    EXPECT_TRUE(a.TemLinha(N1 + "Executando EVENTO autom\xC3\xA1tico ap\xC3\xB3s o backup."));
    // The kept password is now reported as unreadable.
    EXPECT_EQ(a.store->SenhaBanco(1).estado, store::SenhaGuardada::Estado::Ilegivel);
}

TEST_F(ComandosTest, WaitedCommandWithAFailureCodeIsLogged) {
    auto script = EscreverScript(a.pasta / "falha.sh", "exit 3");
    Comando("Before", script, "", "True");
    a.execucao->ExecutarEvento("Before");
    auto linhas = a.Linhas();
    ASSERT_GE(linhas.size(), 2u);
    // A nonzero code from a waited command gives a warning line just before the closing line.
    EXPECT_EQ(linhas[linhas.size() - 2], N1 + "Aviso: o programa terminou com o código de saída 3.");
    EXPECT_EQ(linhas.back(), N1 + "_Fim (Evento)");
    int codigo = -1;
    // ExecutarEAguardar returns true for a program that started even when it fails, handing the
    // exit code back through the pointer; it returns false only when the program cannot run.
    EXPECT_TRUE(run::ExecutarEAguardar(script, "", true, &codigo));
    EXPECT_EQ(codigo, 3);
    EXPECT_FALSE(run::ExecutarEAguardar("/nao/existe", "", true));
}

} // namespace
