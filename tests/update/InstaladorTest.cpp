// The updater instance: started as the update file, it ends the old window instances of its folder (and only
// those), puts a copy of itself in place of the installed program, and starts that with /AUTORUN.
#include "platform/Process.h"
#include "support/EsperarAte.h"
#include "support/EstadoProcesso.h"
#include "support/TempDir.h"
#include "update/AtualizarPrograma.h"
#include "update/FinalizarInstancias.h"
#include "update/NomesAtualizacao.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::update;
using namespace tarvo::testing;

namespace {

// Copies the program named by TARVO_DORMINHOCO into the folder under the installed program's name
// and gives it the requested mode. The caller uses that mode to check what mode the file has after
// it is replaced.
fs::path Instalar(const fs::path &pasta, fs::perms modo) {
    const fs::path programa = pasta / kProgramaInstalado;
    fs::copy_file(TARVO_DORMINHOCO, programa);
    fs::permissions(programa, modo);
    return programa;
}

// A failed start is recorded as a test failure. It then returns a default-constructed Process, so
// the test still reaches its later checks instead of stopping here.
platform::Process Iniciar(const fs::path &programa, std::vector<std::string> argumentos) {
    auto p = platform::Process::Start({programa, std::move(argumentos), {}, {}});
    EXPECT_TRUE(p);
    return p ? std::move(*p) : platform::Process();
}

TEST(Instalador, EndsTheOldInstanceReplacesTheProgramAndStartsItWithAutorun) {
    TempDir pasta, outraPasta;
    // The group bits differ from the update file's owner-only mode. So the later permissions check
    // shows that the replaced program keeps the installed file's mode.
    const auto modo = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    const fs::path instalado = Instalar(pasta.path(), modo);
    // A copy in another folder runs the same bytes but from a different path. It must keep
    // running, because only instances of this folder's file are ended.
    const fs::path copiaPortatil = Instalar(outraPasta.path(), fs::perms::owner_all);
    auto janela = Iniciar(instalado, {"/autorun"});
    auto janelaSemArgumentos = Iniciar(instalado, {});
    // Its first argument makes it a headless command, so the updater is expected to leave it
    // running.
    auto comando = Iniciar(instalado, {"--executar", "1"}); // may be committing an archive
    auto outra = Iniciar(copiaPortatil, {});
    // The copies are running their own file.
    for (const auto *p : {&janela, &janelaSemArgumentos, &comando})
        ASSERT_TRUE(EsperarAte([&] { return ProcessoExecuta(p->Pid(), instalado); }, std::chrono::seconds(10)));
    // All four waits must pass before the update starts. Otherwise the updater could look for
    // instances that have not yet begun to run their file.
    ASSERT_TRUE(EsperarAte([&] { return ProcessoExecuta(outra.Pid(), copiaPortatil); }, std::chrono::seconds(10)));

    // The replacement is a shell script that writes each of its arguments on its own line into
    // "iniciado" beside itself. This lets the test see exactly how it was started.
    const std::string novo = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/iniciado\"\n";
    WriteFileBytes(pasta / kArquivoAtualizacao, novo);
    fs::permissions(pasta / kArquivoAtualizacao, fs::perms::owner_all);
    AmbienteAtualizacao ambiente;
    ambiente.executavel = pasta / kArquivoAtualizacao;
    ambiente.versao = "1.4.3.3";
    // Bounds how long the updater waits for instances to end before it goes on.
    ambiente.configuracao.esperaFimInstancias = std::chrono::seconds(5);
    std::vector<std::string> logs;
    ambiente.log = [&](const std::string &m) { logs.push_back(m); };
    // Every log message is collected, and the test expects none by its end.
    EXPECT_EQ(AtualizarPrograma(ambiente), ResultadoAtualizacao::ProgramaSubstituido);

    // Asked to end in order (SIGTERM), so a real instance writes its data files first.
    ASSERT_TRUE(janela.WaitFor(std::chrono::seconds(5)));
    // A process ended by a signal reports 128 plus the signal number. Here that shows the instance
    // was ended by SIGTERM, not by SIGKILL.
    EXPECT_EQ(janela.ExitCode(), 128 + SIGTERM);
    ASSERT_TRUE(janelaSemArgumentos.WaitFor(std::chrono::seconds(5)));
    // Both survivors are checked after the updater returned, so the updater never ended them.
    EXPECT_TRUE(comando.Running());
    EXPECT_TRUE(outra.Running());

    // The new program writes its arguments as it starts.
    EXPECT_TRUE(
        EsperarAte([&] { return fs::exists(pasta / "iniciado") && ReadFileBytes(pasta / "iniciado") == "/AUTORUN\n"; },
                   std::chrono::seconds(5)));
    EXPECT_EQ(ReadFileBytes(pasta / "iniciado"), "/AUTORUN\n");
    // The installed path now holds the update file's bytes, while the mode checked next is the old
    // one.
    EXPECT_EQ(ReadFileBytes(instalado), novo);
    EXPECT_EQ(fs::status(instalado).permissions(), modo);
    EXPECT_TRUE(fs::exists(pasta / kArquivoAtualizacao)); // the next normal start removes it
    std::vector<std::string> nomes;
    for (const auto &e : fs::directory_iterator(pasta.path()))
        nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    // The sorted listing must hold exactly these three names, so no temporary or backup copy is
    // left in the folder.
    EXPECT_EQ(nomes, (std::vector<std::string>{kArquivoAtualizacao, kProgramaInstalado, "iniciado"}));
    EXPECT_TRUE(logs.empty());
    // The two survivors never end by themselves and are killed here.
    comando.Kill();
    outra.Kill();
}

TEST(Instalador, AnInstanceThatDoesNotEndInTimeIsEndedAtOnce) {
    TempDir pasta;
    const fs::path instalado = Instalar(pasta.path(), fs::perms::owner_all);
    auto surdo = Iniciar(instalado, {"surdo"});
    // Waiting until SIGTERM is ignored closes a race. A signal sent before the child set SIG_IGN
    // would end it in order, and the forced path would go untested.
    ASSERT_TRUE(EsperarAte([&] { return ProcessoIgnoraSinal(surdo.Pid(), SIGTERM); }, std::chrono::seconds(10)));
    const auto antes = std::chrono::steady_clock::now();
    // With 300 ms allowed for an orderly end, the single instance is then killed at once. The
    // whole call must take under three seconds.
    EXPECT_EQ(FinalizarInstancias(instalado, std::chrono::milliseconds(300)), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(3));
    ASSERT_TRUE(surdo.WaitFor(std::chrono::seconds(5)));
    EXPECT_EQ(surdo.ExitCode(), 128 + SIGKILL);
    // A path with no running instances gives a count of zero.
    EXPECT_EQ(FinalizarInstancias(pasta / "nao-existe", std::chrono::milliseconds(300)), 0);
}

TEST(Instalador, AnInstanceOfAnEarlierReplacedFileIsEndedToo) {
    TempDir pasta;
    const fs::path instalado = Instalar(pasta.path(), fs::perms::owner_all);
    auto antiga = Iniciar(instalado, {});
    ASSERT_TRUE(EsperarAte([&] { return ProcessoExecuta(antiga.Pid(), instalado); }, std::chrono::seconds(10)));
    fs::copy_file(TARVO_DORMINHOCO, pasta / "novo");
    // rename swaps the directory entry, but the running process keeps its old file. It must still
    // be found as an instance of the installed path.
    fs::rename(pasta / "novo", instalado); // the running one now runs a deleted file
    EXPECT_EQ(FinalizarInstancias(instalado, std::chrono::seconds(5)), 1);
    EXPECT_TRUE(antiga.WaitFor(std::chrono::seconds(5)));
}

TEST(Instalador, HeadlessCommandsAreRecognisedByTheirFirstArgument) {
    // Only the argument right after the program name decides the result.
    EXPECT_TRUE(EhComandoHeadless({"TarvoBackup", "--executar", "3"}));
    EXPECT_TRUE(EhComandoHeadless({"TarvoBackup", "--compactar", "a.zip", "p"}));
    // "--executar" in a later position does not count.
    EXPECT_FALSE(EhComandoHeadless({"TarvoBackup", "/autorun", "--executar"}));
    EXPECT_FALSE(EhComandoHeadless({"TarvoBackup", "-platform", "offscreen"}));
    // No arguments after the program name, or an empty list, is never a headless command.
    EXPECT_FALSE(EhComandoHeadless({"TarvoBackup"}));
    EXPECT_FALSE(EhComandoHeadless({}));
}

} // namespace
