// The whole update cycle with the real program, in a temporary program folder: the old build finds a newer
// version on the page, downloads and verifies it and starts it as the update file; that updater replaces the
// installed program and starts it with /AUTORUN; the new instance removes the update file and stays in the
// tray. Three instances of two builds of this tree, on Qt's offscreen platform.
#include "ApoioAtualizacao.h"
#include "platform/Process.h"
#include "support/EsperarAte.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "update/NomesAtualizacao.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>

#ifdef TARVO_PROGRAMA_SEGUINTE

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The running processes of `programa` (this very file), with their command lines.
std::vector<std::pair<pid_t, std::vector<std::string>>> Instancias(const fs::path &programa) {
    std::vector<std::pair<pid_t, std::vector<std::string>>> lista;
    for (const auto &p : platform::ListProcesses()) {
        if (platform::ProcessRunsFile(p.pid, programa) && !platform::ProcessEnded(p.pid))
            lista.emplace_back(p.pid, platform::ProcessArguments(p.pid));
    }
    return lista;
}

void ColherFilhos() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

size_t Contar(const std::string &texto, const std::string &parte) {
    size_t n = 0;
    for (size_t p = 0; (p = texto.find(parte, p)) != std::string::npos; ++p)
        ++n;
    return n;
}

TEST(CicloAtualizacao, OldBuildUpdaterAndNewInstanceHeavy) {
    // The updater and the new instance are orphans once their parents end: they become this process's
    // children, so they are reaped here and never left behind.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir pasta, web, apoio;
    ChavePublicacao chave;
    WriteFileBytes(apoio / "chave.pem", chave.PublicaPem());
    ServidorAtualizacao servidor(web.path(), apoio / "pedidos");
    ASSERT_TRUE(servidor.Pronto());

    const std::string seguinte = ReadFileBytes(TARVO_PROGRAMA_SEGUINTE);
    PublicarAssinado(web.path(), "TarvoBackup-" TARVO_VERSAO_SEGUINTE, seguinte, chave);
    WriteFileBytes(web / "pagina.htm",
                   PaginaInformacao({{"mxProduct", "Tarvo Backup"},
                                     {"mxVersion", TARVO_VERSAO_SEGUINTE},
                                     {"mxDownload", servidor.Endereco("TarvoBackup-" TARVO_VERSAO_SEGUINTE)},
                                     {"mxClientSideName", update::kArquivoAtualizacao},
                                     {"mxRunParameters", "/autorun"}}));

    const fs::path instalado = pasta / update::kProgramaInstalado;
    fs::copy_file(TARVO_PROGRAMA_ANTERIOR, instalado);
    fs::permissions(instalado, fs::perms::owner_all);
    fs::create_directories(apoio / "config");
    // What every instance inherits: the page of this test, its key, a display of its own.
    tarvo::testing::ScopedEnv tela("QT_QPA_PLATFORM", "offscreen");
    tarvo::testing::ScopedEnv configuracao("XDG_CONFIG_HOME", (apoio / "config").string());
    tarvo::testing::ScopedEnv pagina("TARVO_PAGINA_ATUALIZACAO", servidor.Endereco("pagina.htm"));
    tarvo::testing::ScopedEnv chavePem("TARVO_CHAVE_ATUALIZACAO_TESTE", (apoio / "chave.pem").string());

    auto antigo = platform::Process::Start({instalado, {"/autorun"}, pasta.path(), {}});
    ASSERT_TRUE(antigo);
    // The old instance starts the update and ends by itself.
    ASSERT_TRUE(antigo->WaitFor(std::chrono::seconds(120))) << servidor.Pedidos();

    // The new instance: the new build in place, the update file gone, started with /AUTORUN.
    std::vector<std::pair<pid_t, std::vector<std::string>>> novas;
    EsperarAte(
        [&] {
            ColherFilhos();
            novas = Instancias(instalado);
            return !novas.empty() && !fs::exists(pasta / update::kArquivoAtualizacao) &&
                   ReadFileBytes(instalado).size() == seguinte.size();
        },
        std::chrono::seconds(120), std::chrono::milliseconds(100));
    ASSERT_EQ(novas.size(), 1u) << servidor.Pedidos();
    const pid_t nova = novas[0].first;
    EXPECT_EQ(novas[0].second, (std::vector<std::string>{instalado.string(), "/AUTORUN"}));
    EXPECT_TRUE(ReadFileBytes(instalado) == seguinte);
    EXPECT_FALSE(fs::exists(pasta / update::kArquivoAtualizacao));

    // Its own check finds no newer version: it stays running, and the build was downloaded once.
    EsperarAte([&] { return Contar(servidor.Pedidos(), "GET /pagina.htm ") >= 2; }, std::chrono::seconds(10),
               std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // time enough to see it does not end
    EXPECT_FALSE(platform::ProcessEnded(nova));
    const std::string pedidos = servidor.Pedidos();
    EXPECT_EQ(Contar(pedidos, "GET /pagina.htm "), 2u) << pedidos;
    EXPECT_EQ(Contar(pedidos, "GET /TarvoBackup-" TARVO_VERSAO_SEGUINTE " "), 1u) << pedidos;
    EXPECT_EQ(Contar(pedidos, "GET /TarvoBackup-" TARVO_VERSAO_SEGUINTE ".sig "), 1u) << pedidos;
    EXPECT_TRUE(fs::exists(pasta / "TarvoBackup.log"));

    // Ended like a logout: it writes its data files and exits.
    kill(nova, SIGTERM);
    EsperarAte([&] { return platform::ProcessEnded(nova); }, std::chrono::seconds(15), std::chrono::milliseconds(50));
    ColherFilhos();
    EXPECT_TRUE(platform::ProcessEnded(nova));
    if (!platform::ProcessEnded(nova))
        kill(nova, SIGKILL);
    EXPECT_TRUE(fs::exists(pasta / "Jobs.xml"));
    for (const auto &[pid, argumentos] : Instancias(instalado))
        kill(pid, SIGKILL);
    ColherFilhos();
}

} // namespace

#endif
