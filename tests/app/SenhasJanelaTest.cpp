// Config.xml with smtpSenha and ftpSenha in the clear holds only protected values after the program's window
// has started and stopped; the values read back the same.
#include "AplicativoTeste.h"
#include "platform/SecretBox.h"
#include "store/JobStore.h"
#include "support/AtributoXml.h"
#include "support/EsperarAte.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <csignal>
#include <gtest/gtest.h>
#include <regex>

#ifdef TARVO_EXE

using namespace tarvo::app::testing;
using tarvo::testing::AtributoXml;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(SenhasNaJanela, InicioEFimDoProgramaDeixamSoSenhasProtegidas) {
    ScopedEnv chave("XDG_CONFIG_HOME", PastaConfiguracaoDeTeste().string()); // the program's key
    TempDir pasta;
    const auto exe = pasta / "TarvoBackup";
    std::filesystem::copy_file(TARVO_EXE, exe);
    {
        tarvo::store::JobStore dados(pasta.path());
        dados.AbrirArquivosDados(true);
        auto &c = dados.Config();
        c.Insert();
        c.SetString("smtpUsuario", "operador");
        c.SetString("smtpSenha", "x");
        c.SetString("ftpSenha", "y");
        c.Post();
        dados.AbrirArquivosDados(false);
    }
    std::string xml = ReadFileBytes(pasta / "Config.xml");
    // The patterns match whatever quoted value the store wrote for "x" and "y", so the file ends
    // up holding clear-text passwords, as a hand-edited Config.xml would.
    xml = std::regex_replace(xml, std::regex(" smtpSenha=\"[^\"]*\""), " smtpSenha=\"senha-smtp-clara\"");
    xml = std::regex_replace(xml, std::regex(" ftpSenha=\"[^\"]*\""), " ftpSenha=\"senha-ftp-clara\"");
    WriteFileBytes(pasta / "Config.xml", xml);

    // Started with no arguments, so the program runs its window.
    ProgramaEmExecucao programa(exe, pasta.path());
    const auto log = pasta / "TarvoBackup.log";
    ASSERT_TRUE(EsperarLinhaNoLog(log, "Software de Backup iniciado.", std::chrono::seconds(20))) << "no start-up line";
    // The signal handlers are installed after the window logged its start.
    ASSERT_TRUE(tarvo::testing::EsperarAte([&] { return programa.CapturaSinal(SIGTERM); }, std::chrono::seconds(20)))
        << "the program never took SIGTERM over";
    programa.EnviarSinal(SIGTERM);
    // ASSERT rather than EXPECT, so the file checks below never run against data files that an
    // unfinished shutdown may not have written.
    ASSERT_EQ(programa.Aguardar(std::chrono::seconds(20)), 0);

    const std::string config = ReadFileBytes(pasta / "Config.xml");
    // The attributes are read from the raw XML, so this checks what was stored on disk, not what
    // the store hands back.
    EXPECT_TRUE(tarvo::platform::IsProtectedSecret(AtributoXml(config, "smtpSenha"))) << config;
    EXPECT_TRUE(tarvo::platform::IsProtectedSecret(AtributoXml(config, "ftpSenha"))) << config;
    const std::string texto = ReadFileBytes(log);
    EXPECT_NE(texto.find("foram gravadas protegidas."), std::string::npos) << texto;
    // Both clear values end in "-clara", so this one search shows that neither password reached
    // the log.
    EXPECT_EQ(texto.find("-clara"), std::string::npos);

    // A fresh store reads the protected values and must turn them back into the clear text written
    // above. The key folder set at the start of the test is still in effect here.
    tarvo::store::JobStore relido(pasta.path());
    relido.AbrirArquivosDados(true);
    EXPECT_EQ(relido.Config().AsString("smtpSenha"), "senha-smtp-clara");
    EXPECT_EQ(relido.Config().AsString("ftpSenha"), "senha-ftp-clara");
}

} // namespace

#endif
