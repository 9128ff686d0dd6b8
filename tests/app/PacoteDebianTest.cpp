// The Debian package from end to end: made by CPack from this build, checked by lintian, desktop-file-validate,
// appstreamcli and systemd-analyze, then installed with apt into a throwaway Debian 12 root made by mmdebstrap
// from the mirrors the host's apt uses, where the installed program must answer --ajuda and its service must
// run a due job (so the package's dependencies are complete).
#include "platform/DateTime.h"
#include "store/JobStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::ProgramResult;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::RunProgram;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

std::string Relato(const ProgramResult &r) {
    return "exit " + std::to_string(r.exitCode) + "\n" + r.out + r.err;
}

// The host's apt sources and the apt settings that reach the mirrors (Acquire::...), for mmdebstrap.
std::vector<std::string> FontesEOpcoesApt() {
    std::vector<std::string> argumentos;
    for (const auto &e : fs::directory_iterator("/etc/apt/apt.conf.d"))
        if (e.is_regular_file() && ReadFileBytes(e.path()).find("Acquire::") != std::string::npos)
            argumentos.push_back("--aptopt=" + e.path().string());
    std::vector<std::string> fontes;
    if (fs::exists("/etc/apt/sources.list") && fs::file_size("/etc/apt/sources.list") > 0)
        fontes.push_back("/etc/apt/sources.list");
    for (const auto &e : fs::directory_iterator("/etc/apt/sources.list.d")) {
        const std::string extensao = e.path().extension().string();
        if (e.is_regular_file() && (extensao == ".list" || extensao == ".sources"))
            fontes.push_back(e.path().string());
    }
    argumentos.push_back("bookworm");
    argumentos.push_back("{raiz}");
    argumentos.insert(argumentos.end(), fontes.begin(), fontes.end());
    return argumentos;
}

// A data folder with one job every five seconds whose next run lies in the past: the service moves it to its
// next time, a few seconds after the start, and runs it then.
void CriarDados(const fs::path &pasta) {
    fs::create_directories(pasta);
    store::JobStore store(pasta);
    store.AbrirArquivosDados(true);
    auto &t = store.Trabalhos();
    t.Insert();
    t.SetString("Descricao", "Documentos do pacote");
    t.SetString("ArquivoSaida", "/srv/destino/pacote.zip");
    t.SetDateTime("DataProxBak", platform::EncodeDateTime({2024, 1, 1, 0, 0, 0, 0}));
    t.SetInteger("Freq_TypeIndex", 0);
    t.SetDateTime("Freq_TimeStep", platform::EncodeTime(0, 0, 5, 0));
    t.Post();
    store.AdicionarEntrada("/usr/share/doc/tarvo-backup", true, true, false);
    store.Arquivos().Edit();
    store.Arquivos().SetString("Mascara", "*.*");
    store.Arquivos().Post();
    store.AbrirArquivosDados(false);
}

TEST(PacoteDebian, BuiltCheckedAndInstalledIntoAFreshDebianHeavy) {
    const fs::path build = TARVO_BUILD_DIR;
    TempDir pasta;

    // Built: CPack from this build's install rules.
    const fs::path saida = pasta / "cpack";
    const auto cpack = RunProgram({"cpack", "--config", (build / "CPackConfig.cmake").string(), "-B", saida.string()},
                                  {}, std::chrono::seconds(600));
    ASSERT_EQ(cpack.exitCode, 0) << Relato(cpack);
    const fs::path deb = saida / "tarvo-backup_1.4.3.2_amd64.deb";
    ASSERT_TRUE(fs::exists(deb)) << Relato(cpack);

    const auto lintian = RunProgram({"lintian", "--fail-on", "error", deb.string()}, {}, std::chrono::seconds(600));
    EXPECT_EQ(lintian.exitCode, 0) << Relato(lintian);
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;

    const fs::path x = pasta / "conteudo";
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb.string(), x.string()}).exitCode, 0);
    const auto desktop =
        RunProgram({"desktop-file-validate", (x / "usr/share/applications/br.com.tarvo.TarvoBackup.desktop").string()});
    EXPECT_EQ(desktop.exitCode, 0) << Relato(desktop);
    EXPECT_EQ(desktop.out + desktop.err, "");
    const auto appstream = RunProgram({"appstreamcli", "validate", "--no-net",
                                       (x / "usr/share/metainfo/br.com.tarvo.TarvoBackup.metainfo.xml").string()});
    EXPECT_EQ(appstream.exitCode, 0) << Relato(appstream);
    for (int lado : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string tamanho = std::to_string(lado) + "x" + std::to_string(lado);
        EXPECT_TRUE(fs::exists(x / "usr/share/icons/hicolor" / tamanho / "apps/tarvo-backup.png")) << tamanho;
    }
    EXPECT_TRUE(fs::exists(x / "usr/share/icons/hicolor/scalable/apps/tarvo-backup.svg"));

    // The units as installed, their ExecStart pointed at the unpacked program (this host has no package
    // installed); the manual page they name is looked up in the unpacked one.
    const fs::path unidades = pasta / "unidades";
    fs::create_directories(unidades);
    const auto apontar = [&](const fs::path &origem, const std::string &nome) {
        std::string texto = ReadFileBytes(origem);
        const std::string programa = "/usr/bin/tarvo-backup", desempacotado = (x / "usr/bin/tarvo-backup").string();
        for (size_t p = texto.find(programa); p != std::string::npos;
             p = texto.find(programa, p + desempacotado.size()))
            texto.replace(p, programa.size(), desempacotado);
        WriteFileBytes(unidades / nome, texto);
        return (unidades / nome).string();
    };
    const auto verify =
        RunProgram({"env", "MANPATH=" + (x / "usr/share/man").string(), "systemd-analyze", "verify",
                    apontar(x / "usr/lib/systemd/user/tarvo-backup.service", "tarvo-backup.service"),
                    apontar(x / "lib/systemd/system/tarvo-backup@.service", "tarvo-backup@conta.service")});
    EXPECT_EQ(verify.exitCode, 0) << Relato(verify);
    // Only our units may draw remarks (the host's own units may draw theirs).
    EXPECT_EQ((verify.out + verify.err).find("tarvo-backup"), std::string::npos) << Relato(verify);

    // Installed with apt into a fresh Debian 12.
    const fs::path entrada = pasta / "pacote";
    fs::create_directories(entrada);
    fs::copy_file(deb, entrada / "tarvo-backup.deb");
    CriarDados(pasta / "dados");
    fs::copy_file(TARVO_VERIFICA_INSTALADO, entrada / "verifica.sh");
    std::vector<std::string> argumentos = {"mmdebstrap",
                                           "--variant=apt",
                                           "--quiet",
                                           "--customize-hook=copy-in " + entrada.string() + " /tmp",
                                           "--customize-hook=copy-in " + (pasta / "dados").string() + " /srv",
                                           "--customize-hook=chroot \"$1\" sh /tmp/pacote/verifica.sh"};
    for (std::string a : FontesEOpcoesApt())
        argumentos.push_back(a == "{raiz}" ? (pasta / "raiz").string() : a);
    const auto inicio = std::chrono::steady_clock::now();
    const auto raiz = RunProgram(argumentos, {}, std::chrono::seconds(1200));
    const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio);
    std::cout << "mmdebstrap with the package's checks: " << segundos.count() << " s\n";
    EXPECT_EQ(raiz.exitCode, 0) << Relato(raiz);
    EXPECT_NE((raiz.out + raiz.err).find("<Agendado>"), std::string::npos) << Relato(raiz);
}

} // namespace
