// The run pipeline with a scripted writer: log lines and their order, entries, cancel checkpoints, a second
// run request, failures and deliveries.
#include "ApoioRun.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/NomeArquivoBackup.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Indent prefixes for the three nesting levels of log lines. Expected lines are built by
// prepending these, so any change to the log's indentation must be mirrored here.
const std::string N1 = "|    ", N2 = "|    |   ", N3 = "|    |    |   ";
// Header and footer that frame each run in the log. Several tests count them to tell one framed
// run from two.
const std::string kInicio = "- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ";
const std::string kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";
// Marker written when a run is cancelled. Each cancel case expects it exactly once, even when the
// cancel lands outside every checkpoint.
const std::string kCancelado = ">>> CANCELADO PELO USUÁRIO ! <<<";

TEST(ExecucaoBackup, ManualRunWritesTheLinesInOrderAndOneArchivePerEntry) {
    AmbienteRun a;
    a.relogio.stepSeconds = 1; // every stamp is a second later
    a.AdicionarTrabalho(1, "Documentos", a.Destino());
    a.AdicionarItem("/dados/docs", true, true, "*.doc \"meu arquivo.xls\",*.txt");
    // A plain file entry: the expected add has an empty baseDir, no recursion and the path itself
    // as its only mask.
    a.AdicionarItem("/dados/base.db", false, false, "");
    a.AdicionarItem("/tmp/Ordane.backup", false, false, "[Wizard]");

    // With the clock stepping one second per stamp, each of the three entries gets its own archive
    // name.
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);

    ASSERT_EQ(a.arquivador.adicoes.size(), 3u);
    EXPECT_EQ(a.arquivador.adicoes[0].baseDir, "/dados/docs");
    EXPECT_TRUE(a.arquivador.adicoes[0].recurse);
    EXPECT_EQ(a.arquivador.adicoes[0].masks, (std::vector<std::string>{"*.doc", "meu arquivo.xls", "*.txt"}));
    EXPECT_EQ(a.arquivador.adicoes[0].storePath, run::StorePathMode::spFullPath);
    EXPECT_EQ(a.arquivador.adicoes[1].baseDir, "");
    EXPECT_FALSE(a.arquivador.adicoes[1].recurse);
    EXPECT_EQ(a.arquivador.adicoes[1].masks, (std::vector<std::string>{"/dados/base.db"}));
    EXPECT_EQ(a.arquivador.adicoes[2].storePath, run::StorePathMode::spNoPath);
    ASSERT_EQ(a.arquivador.arquivos.size(), 3u); // three stamps, three archives
    // arquivos is keyed by archive path, so rbegin is the name that sorts last. With stamped names
    // that is the latest archive, and it must sit in the destination's folder.
    std::string ultimo = a.arquivador.arquivos.rbegin()->first;
    EXPECT_EQ(fs::path(ultimo).parent_path(), fs::path(a.Destino()).parent_path());

    // Expected order: blank line, header, run kind, description, before-event note, destination,
    // then per entry its backup line and one "[+]" line per mask. The closing line names the last
    // archive written, not the configured destination.
    std::vector<std::string> esperado = {"",
                                         kInicio,
                                         "<MANUAL>",
                                         "Descrição do backup: \"Documentos\"",
                                         N1 + "_Não existe evento automático definido antes do backup.",
                                         N1 + "Compactando para o arquivo: " + a.Destino(),
                                         N2 + "Efetuando backup da pasta: /dados/docs(*.doc,\"meu arquivo.xls\",*.txt)",
                                         N3 + "[+] Adicionando novo arquivo: *.doc",
                                         N3 + "[+] Adicionando novo arquivo: meu arquivo.xls",
                                         N3 + "[+] Adicionando novo arquivo: *.txt",
                                         N2 + "Efetuando backup do arquivo: /dados/base.db",
                                         N3 + "[+] Adicionando novo arquivo: /dados/base.db",
                                         N2 + "Efetuando backup do arquivo: /tmp/Ordane.backup",
                                         N3 + "[+] Adicionando novo arquivo: /tmp/Ordane.backup",
                                         N1 + "_Finalizando arquivo: " + ultimo,
                                         N1 + "_Não existe evento automático definido após o backup.",
                                         "Próximo backup (teste)",
                                         kFim};
    // Comparing the whole vector makes any extra, missing or reordered line fail, not just absent
    // ones.
    EXPECT_EQ(a.Linhas(), esperado);
    EXPECT_FALSE(a.execucao->EmExecucao());
    EXPECT_FALSE(a.view.progressoGeralVisivel);
    EXPECT_FALSE(a.view.animando);
    EXPECT_TRUE(a.view.indicadorHabilitado);
    // monitoramento records each call in order; the run must turn it off first and back on last.
    EXPECT_EQ(a.monitor.monitoramento.front(), false);
    EXPECT_EQ(a.monitor.monitoramento.back(), true);
    EXPECT_GT(a.store->Trabalhos().AsDateTime("DataUltimoBak"), 0);
}

TEST(ExecucaoBackup, EntriesInTheSameSecondShareOneArchive) {
    AmbienteRun a; // the clock stands still
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem("a.txt", false, false, "");
    a.AdicionarItem("b.txt", false, false, "");
    a.execucao->btnIniciarClick();
    // With a clock that stands still, both entries get the same stamp. They therefore share one
    // archive holding the files in entry order.
    ASSERT_EQ(a.arquivador.arquivos.size(), 1u);
    EXPECT_EQ(a.arquivador.arquivos.begin()->first, run::NomeArquivoBackup(a.Destino(), a.relogio.now));
    EXPECT_EQ(a.arquivador.arquivos.begin()->second, (std::vector<std::string>{"a.txt", "b.txt"}));
}

// With no job, neither a manual nor a scheduled run writes a line or creates a job record. A job
// without entries still logs its destination and finishing lines and records the date, although no
// archive is written.
TEST(ExecucaoBackup, EmptyJobTableAndJobWithoutEntries) {
    AmbienteRun vazio;
    vazio.execucao->btnIniciarClick();
    vazio.execucao->ExecutarBackupAgendado();
    EXPECT_TRUE(vazio.Linhas().empty());
    EXPECT_EQ(vazio.store->Trabalhos().RecordCount(), 0);

    AmbienteRun a;
    a.AdicionarTrabalho(1, "Sem itens", a.Destino());
    a.execucao->btnIniciarClick();
    EXPECT_TRUE(a.arquivador.arquivos.empty());
    EXPECT_TRUE(a.TemLinha(N1 + "Compactando para o arquivo: " + a.Destino()));
    // With no archive written, the finishing line falls back to the configured destination.
    EXPECT_TRUE(a.TemLinha(N1 + "_Finalizando arquivo: " + a.Destino()));
    EXPECT_GT(a.store->Trabalhos().AsDateTime("DataUltimoBak"), 0);
}

TEST(ExecucaoBackup, ScheduledRunClearsTheLogShowsABalloonAndReschedulesTwice) {
    AmbienteRun a;
    // The old line checks that a scheduled run clears the log before writing its own.
    a.log->AdicionarLog("linha antiga", 0);
    // A 70-character description; the balloon titles below are cut to 63 characters.
    std::string longa(70, 'd');
    a.AdicionarTrabalho(1, longa, a.Destino());
    a.execucao->ExecutarBackupAgendado();
    auto linhas = a.Linhas();
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_EQ(linhas[0], "");
    // Index 2 is the run-kind line, after the blank line and the header.
    EXPECT_EQ(linhas[2], "<Agendado>");
    EXPECT_FALSE(a.TemLinha("linha antiga"));
    // The schedule line appears twice and is the last line, so a scheduled run reschedules once
    // more after the footer.
    EXPECT_EQ(a.Contar("Próximo backup (teste)"), 2);
    EXPECT_EQ(linhas.back(), "Próximo backup (teste)");
    // The start and, at the end, the outcome.
    ASSERT_EQ(a.view.baloes.size(), 2u);
    // A balloon is "title|message", with the title being the description truncated from 70 to 63
    // characters.
    EXPECT_EQ(a.view.baloes[0], std::string(63, 'd') + "|Efetuando backup agendado...");
    EXPECT_EQ(a.view.baloes[1], std::string(63, 'd') + "|Backup concluído com sucesso.");
}

TEST(ExecucaoBackup, AScheduledRunsEndBalloonSaysWhyItFailed) {
    AmbienteRun a;
    a.AdicionarTrabalho(1, "Noturno", a.Destino());
    a.AdicionarItem("/pasta", true, true, "*.*");
    // Marking the folder missing makes the end balloon carry "Backup falhou:" and the reason,
    // under the short description as its title.
    a.arquivador.ausentes = {"/pasta"};
    a.execucao->ExecutarBackupAgendado();
    ASSERT_EQ(a.view.baloes.size(), 2u);
    EXPECT_EQ(a.view.baloes[1], "Noturno|Backup falhou: pasta não encontrada: /pasta");
}

// Where Cancel is pressed and what the run then does.
struct CasoCancelar {
    const char *nome;
    // Runs before the click, usually to install a hook that presses cancel at a chosen moment.
    std::function<void(AmbienteRun &)> preparar;
    std::vector<std::vector<std::string>> arquivos; // content of the archives, in stamp order
    bool compactou;                                 // "Compactando para o arquivo" logged
    bool depois;                                    // the after-command ran
    bool botoesSoltos;                              // both toggles up at the end
};

class CancelamentoTest : public ::testing::TestWithParam<CasoCancelar> {};

TEST_P(CancelamentoTest, StopsAtTheCheckpoint) {
    const auto &caso = GetParam();
    AmbienteRun a;
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(1, "x", a.Destino());
    // A harmless after-command, so the cases can tell from the log whether the run reached it.
    a.DefinirTrabalho([](store::Table &t) { t.SetString("AfterEvent_ExeFile", "/bin/true"); });
    // Three recursive entries with two, one and one masks. With the stepping clock each writes its
    // own archive, so each expected inner vector describes one entry.
    a.AdicionarItem("e1", true, false, "a1 a2");
    a.AdicionarItem("e2", true, false, "b1");
    a.AdicionarItem("e3", true, false, "c1");
    caso.preparar(a);
    auto antes = a.store->Trabalhos().AsDateTime("DataUltimoBak");

    a.execucao->btnIniciarClick();

    std::vector<std::vector<std::string>> arquivos;
    // Map iteration is in path order, which with stamped names is stamp order, matching
    // CasoCancelar::arquivos.
    for (const auto &[caminho, nomes] : a.arquivador.arquivos)
        arquivos.push_back(nomes);
    EXPECT_EQ(arquivos, caso.arquivos);
    // An add that was undone leaves no empty archive behind to pass for a backup.
    for (const auto &[caminho, nomes] : a.arquivador.arquivos)
        EXPECT_EQ(fs::exists(caminho), !nomes.empty()) << caminho;
    EXPECT_EQ(a.execucao->Resultado().cancelado, true);
    EXPECT_EQ(a.TemLinha(N1 + "Compactando para o arquivo: " + a.Destino()), caso.compactou);
    EXPECT_EQ(a.TemLinha(N1 + "Executando EVENTO automático após o backup."), caso.depois);
    // botoesSoltos expects both cancel toggles released at the end.
    EXPECT_EQ(!a.view.cancelarPrincipal && !a.view.cancelarRapido, caso.botoesSoltos);
    EXPECT_EQ(a.Contar(kCancelado), 1);
    // The date moves exactly in the cases where compacting was logged.
    EXPECT_EQ(a.store->Trabalhos().AsDateTime("DataUltimoBak") != antes, caso.compactou);
    EXPECT_FALSE(a.execucao->EmExecucao());
    EXPECT_FALSE(a.view.animando);
    EXPECT_TRUE(a.TemLinha(kFim));
}

// Presses the main toggle the n-th time the hook runs.
std::function<void()> PressionarNa(AmbienteRun &a, int n) {
    // The counter lives behind a shared_ptr, so every copy std::function makes of the lambda
    // counts the same calls.
    auto contador = std::make_shared<int>(0);
    return [&a, n, contador] {
        // Fires on the n-th call only; later calls leave the toggle alone.
        if (++*contador == n)
            a.execucao->dxbrlrgbtn11Click();
    };
}

// The last lambda turns each case's nome into the test name suffix. The numbers passed to
// PressionarNa count calls of the event hook across the whole run, so a change in how often the
// run handles events moves these cases to other checkpoints.
INSTANTIATE_TEST_SUITE_P(
    Pontos, CancelamentoTest,
    ::testing::Values(
        CasoCancelar{
            "LeftDownWhileIdle", [](AmbienteRun &a) { a.execucao->dxBarButton10Click(); }, {}, false, false, true},
        // Seen by the overall report that follows the first file of the first entry: that add is undone,
        // the toggles come up at once and the other entries and the after-command run normally.
        CasoCancelar{"OverallProgressHandler",
                     [](AmbienteRun &a) { a.view.aoProgressoItem = PressionarNa(a, 1); },
                     {{}, {"b1"}, {"c1"}},
                     true,
                     true,
                     true},
        // Pressed while the window handles events after the first file's overall report of the second entry:
        // the next file report stops that add, the third entry's opening report ends the cancel.
        CasoCancelar{"FileProgressHandler",
                     [](AmbienteRun &a) { a.view.aoProcessarEventos = PressionarNa(a, 4); },
                     {{"a1", "a2"}, {}, {}},
                     true,
                     true,
                     true},
        // The same on the last entry: the run body stops before the after-command.
        CasoCancelar{"FileProgressHandlerOnLastEntry",
                     [](AmbienteRun &a) { a.view.aoProcessarEventos = PressionarNa(a, 6); },
                     {{"a1", "a2"}, {"b1"}, {}},
                     true,
                     false,
                     true}),
    [](const auto &info) { return std::string(info.param.nome); });

// The after-command sleeps 30 seconds and is waited for. The test relies on the cancel ending it,
// otherwise the run would wait out the sleep.
TEST(ExecucaoBackup, CancelDuringTheAfterCommandIsSeenByNoCheckpoint) {
    AmbienteRun a;
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.DefinirTrabalho([&](store::Table &t) {
        t.SetString("AfterEvent_ExeFile", EscreverScript(a.pasta / "dorme.sh", "sleep 30"));
        t.SetString("AfterEvent_Aguard", "True");
    });
    a.AdicionarItem("f", false, false, "");
    bool clicado = false;
    a.view.aoProcessarEventos = [&] {
        // faixaEspera is checked so the click comes only while the waited-for command is running,
        // and clicado keeps it to a single press.
        if (!clicado && a.view.faixaEspera) {
            clicado = true;
            a.execucao->dxbrlrgbtn11Click(); // ends the waited-for command
        }
    };
    a.execucao->btnIniciarClick();
    EXPECT_TRUE(clicado);
    EXPECT_EQ(a.Contar(kCancelado), 1);
    EXPECT_FALSE(a.view.cancelarPrincipal);
    auto linhas = a.Linhas();
    // The schedule line then the footer close the log, so the run still finished after the cancel.
    EXPECT_EQ(linhas[linhas.size() - 2], "Próximo backup (teste)");
    EXPECT_EQ(linhas.back(), kFim);
    // The command was ended by the user: no exit-code warning.
    for (const auto &l : linhas)
        EXPECT_EQ(l.find("código de saída"), std::string::npos) << l;
}

TEST(ExecucaoBackup, SecondRunRequestDuringARunIsRefusedWithItsOwnHeaderAndFooter) {
    AmbienteRun a(true);
    a.DefinirConfig("emailAutoEnviar", true);
    a.AdicionarTrabalho(1, "primeiro", a.Destino());
    a.AdicionarItem("f1", true, false, "x1 x2");
    bool pedido = false;
    a.view.aoProcessarEventos = [&] {
        if (!pedido) {
            pedido = true;
            // A second request made from inside the first run's event handling. It still returns
            // Concluida, yet writes only its own framed warning.
            EXPECT_TRUE(a.execucao->ExecucaoEmAndamento());
            EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
        }
    };
    a.execucao->btnIniciarClick();
    auto linhas = a.Linhas();
    const std::string aviso = "Aviso: Foi iniciado um processo de backup concorrente com outro em execução.";
    auto it = std::find(linhas.begin(), linhas.end(), aviso);
    ASSERT_NE(it, linhas.end());
    // Around the warning: header at it-3, run kind at it-2, the current job's description at it-1
    // and the footer right after.
    EXPECT_EQ(*(it - 1), "Descrição do backup: \"primeiro\"");
    EXPECT_EQ(*(it - 3), kInicio);
    EXPECT_EQ(*(it + 1), kFim);
    EXPECT_EQ(a.Contar(kInicio), 2);
    EXPECT_EQ(a.Contar(kFim), 2);
    EXPECT_EQ(a.arquivador.arquivos.begin()->second, (std::vector<std::string>{"x1", "x2"})); // first run went on
    EXPECT_EQ(a.entregas.chamadas, (std::vector<std::string>{"email", "email"}));
}

TEST(ExecucaoBackup, UnreadableFileIsLoggedSkippedAndTheRunFinishes) {
    AmbienteRun a;
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem("p", true, false, "bom ruim outro");
    // ilegiveis makes the named file fail. The run logs an error block with the file and message,
    // skips it, archives the rest and still ends as Concluida.
    a.arquivador.ilegiveis = {"ruim"};
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    auto linhas = a.Linhas();
    auto it = std::find(linhas.begin(), linhas.end(), ">>> OCORREU UM ERRO !!! <<<");
    ASSERT_NE(it, linhas.end());
    EXPECT_EQ(*(it + 1), "Arquivo: ruim");
    EXPECT_EQ(*(it + 2), "Mensagem: Permissão negada");
    EXPECT_EQ(a.arquivador.arquivos.begin()->second, (std::vector<std::string>{"bom", "outro"}));
    EXPECT_EQ(a.execucao->ArquivosIgnorados(), 1);
    EXPECT_EQ(linhas.back(), kFim);
}

TEST(ExecucaoBackup, ErrorWhileAddingShowsTheBoxLogsTheMessageAndDeliversNothing) {
    AmbienteRun a(true);
    a.DefinirConfig("ftpAutoEnviar", true);
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(1, "x", a.Destino(), 0);
    a.AdicionarItem("f1", false, false, "");
    a.arquivador.lancarNoAdd = true;
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    // One message box for the failed add.
    EXPECT_EQ(a.view.mensagens, (std::vector<std::string>{"_err!!!"}));
    auto linhas = a.Linhas();
    auto it = std::find(linhas.begin(), linhas.end(), ">>> OCORREU UM ERRO !!! <<<");
    ASSERT_NE(it, linhas.end());
    EXPECT_EQ(*(it + 1), "Mensagem: Disco cheio");
    EXPECT_FALSE(a.arquivador.aberto); // closed although adding failed
    // The new archive holds nothing of the entry: it is removed, neither uploaded nor counted for retention.
    EXPECT_TRUE(a.entregas.chamadas.empty());
    // No file matching the retention pattern is left in the destination, so the empty archive was
    // removed.
    EXPECT_TRUE(run::ListarConjuntoRetencao((a.pasta / "destino").string(), "*dados.zip").empty());
    EXPECT_EQ(linhas.back(), kFim);
    // The failed add counts as one file with error and marks the result as an error.
    EXPECT_EQ(a.execucao->ArquivosComErro(), 1);
    EXPECT_TRUE(a.execucao->Resultado().erro);
}

TEST(ExecucaoBackup, ErrorOutsideTheAddEndsTheRunLogsItAndReturnsToIdle) {
    struct Caso {
        const char *nome;
        std::function<void(AmbienteRun &)> preparar;
        std::string mensagem;
    };
    std::vector<Caso> casos = {
        {"archive cannot be created", [](AmbienteRun &a) { a.arquivador.lancarNoOpen = true; },
         "Não foi possível criar"},
        {"upload fails",
         [](AmbienteRun &a) {
             a.DefinirConfig("ftpAutoEnviar", true);
             a.entregas.falharFtp = true;
         },
         "Conexão recusada"},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.nome);
        AmbienteRun a(true);
        a.DefinirConfig("emailAutoEnviar", true);
        a.AdicionarTrabalho(1, "x", a.Destino());
        a.AdicionarItem("f1", false, false, "");
        a.AdicionarItem("f2", false, false, "");
        caso.preparar(a);
        const int reagendamentos = a.monitor.reagendamentos;
        EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Erro);
        ASSERT_EQ(a.view.mensagens.size(), 1u);
        EXPECT_NE(a.view.mensagens[0].find(caso.mensagem), std::string::npos) << a.view.mensagens[0];
        // The reason, the footer, the e-mail report and the reschedule, in that order: the log file and the
        // mail say what went wrong.
        auto linhas = a.Linhas();
        auto erro = std::find(linhas.begin(), linhas.end(), ">>> OCORREU UM ERRO !!! <<<");
        ASSERT_NE(erro, linhas.end());
        // The line right after the error marker carries the failure reason, and the footer follows
        // immediately.
        EXPECT_NE((erro + 1)->find(caso.mensagem), std::string::npos) << *(erro + 1);
        EXPECT_EQ(*(erro + 2), kFim);
        EXPECT_EQ(a.monitor.reagendamentos, reagendamentos + 1);
        EXPECT_EQ(linhas.back(), "Próximo backup (teste)");
        EXPECT_TRUE(a.execucao->Resultado().erro);
        // The run stopped before finishing any archive.
        EXPECT_FALSE(a.TemLinha(N1 + "_Finalizando arquivo: " + a.Destino()));
        // An archive that cannot be created stops before any add. A failed upload comes after the
        // first entry's add, so exactly one add is seen.
        EXPECT_EQ(a.arquivador.adicoes.size(), caso.nome[0] == 'a' ? 0u : 1u); // the second entry never ran
        EXPECT_FALSE(a.execucao->EmExecucao());
        EXPECT_FALSE(a.view.progressoGeralVisivel);
        EXPECT_TRUE(a.view.indicadorHabilitado);
        EXPECT_EQ(a.entregas.chamadas.back(), "email");
        // A later run works again.
        a.arquivador.lancarNoOpen = false;
        a.entregas.falharFtp = false;
        EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    }
}

TEST(ExecucaoBackup, DeliveriesPerArchiveAndReportAfterTheFooter) {
    AmbienteRun a(true);
    a.relogio.stepSeconds = 1;
    a.DefinirConfig("ftpAutoEnviar", true);
    a.DefinirConfig("emailAutoEnviar", true);
    a.AdicionarTrabalho(1, "x", a.Destino());
    // BurnDuplicate adds a "disco" delivery before the ftp one for every archive; the e-mail
    // report is sent once, after the footer.
    a.DefinirTrabalho([](store::Table &t) { t.SetBoolean("BurnDuplicate", true); });
    a.AdicionarItem("f1", false, false, "");
    a.AdicionarItem("f2", false, false, "");
    a.execucao->btnIniciarClick();
    std::vector<std::string> esperado;
    for (const auto &[caminho, nomes] : a.arquivador.arquivos) {
        esperado.push_back("disco " + caminho);
        esperado.push_back("ftp " + caminho);
    }
    esperado.push_back("email");
    EXPECT_EQ(a.entregas.chamadas, esperado);
}

TEST(ExecucaoBackup, AFailedOffSiteCopyFailsTheRunWhichStillGoesToItsEnd) {
    AmbienteRun a(true);
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(1, "x", a.Destino());
    // FileMaxCount shows up as the last field of each recorded destination copy, giving "path
    // dados.zip 7".
    a.DefinirTrabalho([](store::Table &t) { t.SetInteger("FileMaxCount", 7); });
    a.AdicionarItem("f1", false, false, "");
    a.AdicionarItem("f2", false, false, "");
    // Every copy to the remote destination fails with this message, yet both entries are still
    // copied and the run reaches its footer.
    a.entregas.falhaDestinos = "Falha no envio ao destino S3 http://s3 (bucket \"b\"): o servidor respondeu 403";
    EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    std::vector<std::string> esperado;
    for (const auto &[caminho, nomes] : a.arquivador.arquivos)
        esperado.push_back(caminho + " dados.zip 7");
    EXPECT_EQ(a.entregas.destinos, esperado); // every archive, the second entry's too
    EXPECT_EQ(esperado.size(), 2u);
    // Each copy's retention is told the archives this run wrote so far: none of them is ever deleted remotely.
    std::vector<std::string> daExecucao;
    for (const auto &[caminho, nomes] : a.arquivador.arquivos)
        daExecucao.push_back(caminho);
    ASSERT_EQ(a.entregas.arquivosDaExecucao.size(), 2u);
    // The set passed to each copy grows: the first copy knows only the first archive, the second
    // knows both.
    EXPECT_EQ(a.entregas.arquivosDaExecucao[0], std::set<std::string>{daExecucao[0]});
    EXPECT_EQ(a.entregas.arquivosDaExecucao[1], (std::set<std::string>{daExecucao[0], daExecucao[1]}));
    EXPECT_TRUE(a.execucao->Resultado().erro);
    EXPECT_TRUE(a.TemLinha(kFim));
    // The upload logs its own failure, so no message box is shown.
    EXPECT_TRUE(a.view.mensagens.empty()); // logged by the upload itself, not a message box
}

TEST(ExecucaoBackup, DestinationWithoutFolderIsRefused) {
    AmbienteRun a;
    // A bare file name with no folder is refused before any add. It is counted as one file with
    // error, and the footer is still written.
    a.AdicionarTrabalho(1, "x", "dados.zip");
    a.AdicionarItem("f1", false, false, "");
    a.execucao->btnIniciarClick();
    EXPECT_TRUE(a.arquivador.adicoes.empty());
    EXPECT_TRUE(a.TemLinha(">>> OCORREU UM ERRO !!! <<<"));
    EXPECT_EQ(a.execucao->ArquivosComErro(), 1);
    EXPECT_TRUE(a.TemLinha(kFim));
}

TEST(ExecucaoBackup, TheSameFileFirstInTwoRunsIsAnnouncedOnce) {
    AmbienteRun a;
    a.relogio.stepSeconds = 1;
    a.AdicionarTrabalho(1, "x", a.Destino());
    a.AdicionarItem("/f", false, false, "");
    a.execucao->btnIniciarClick();
    // A second run with a stepped clock writes a new archive but adds the same file again.
    a.execucao->btnIniciarClick();
    // The "[+]" line is written only once because UltimoArquivoInformado keeps the last announced
    // file across runs.
    EXPECT_EQ(a.Contar(N3 + "[+] Adicionando novo arquivo: /f"), 1);
    EXPECT_EQ(a.execucao->UltimoArquivoInformado(), "/f");
}

TEST(ExecucaoBackup, TheRunKeepsItsJobWhenAnotherBecomesCurrent) {
    AmbienteRun a;
    a.AdicionarTrabalho(2, "outro", a.Destino("outro.zip"));
    a.AdicionarItem("outro-item", false, false, "");
    a.AdicionarTrabalho(1, "certo", a.Destino());
    a.AdicionarItem("certo-item", false, false, "");
    // On every event, the hook moves the current record to job 2. The run must keep working on job
    // 1, adding only its item and dating only it.
    a.view.aoProcessarEventos = [&] { a.store->Trabalhos().Locate("IDTrabalho", 2); };
    a.execucao->btnIniciarClick();
    ASSERT_EQ(a.arquivador.adicoes.size(), 1u);
    EXPECT_EQ(a.arquivador.adicoes[0].masks[0], "certo-item");
    // Locate is needed because the hook left the cursor on job 2.
    a.store->Trabalhos().Locate("IDTrabalho", 1);
    EXPECT_GT(a.store->Trabalhos().AsDateTime("DataUltimoBak"), 0);
    a.store->Trabalhos().Locate("IDTrabalho", 2);
    EXPECT_EQ(a.store->Trabalhos().AsDateTime("DataUltimoBak"), 0);
}

} // namespace
