// Config.xml of an older installation holds smtpSenha and ftpSenha in the clear. The first run protects them
// (written again atomically, logged once, never the values), and the protected password still logs in to a
// real SMTP server that requires it.
#include "ApoioEntregas.h"
#include "ProgramaComTrabalho.h"
#include "support/AtributoXml.h"

#include "platform/SecretBox.h"
#include "support/EsperarAte.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <regex>

#ifdef TARVO_EXE

using namespace tarvo;
using namespace tarvo::testing;

namespace {

size_t Ocorrencias(const std::string &texto, const std::string &parte) {
    size_t n = 0;
    for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1))
        ++n;
    return n;
}

TEST(SenhasEmClaro, PrimeiraExecucaoProtegeEASenhaProtegidaAindaEntraNoServidor) {
    ProgramaComTrabalho programa(TARVO_EXE, "caixa do dia");
    TempDir servidores;
    ServidorPeer smtp(
        "smtp_server.py",
        {"--out", servidores.path().string(), "--user", "operador", "--password", "s3nh@ claro", "--auth-required"},
        servidores.path());
    ASSERT_TRUE(smtp.Pronto()) << smtp.Saida();
    programa.GravarDados("Caixa", [&](store::Table &c) {
        c.SetBoolean("emailAutoEnviar", true);
        c.SetString("emailDestin", "gerente@posto.com.br");
        c.SetString("emailRemet", "backup@posto.com.br");
        c.SetString("smtpHost", "127.0.0.1");
        c.SetInteger("smtpPorta", smtp.Porta());
        c.SetString("smtpUsuario", "operador");
        c.SetString("smtpSenha", "x");
        c.SetString("ftpSenha", "y");
    });
    // As an older installation wrote it: both passwords in the clear.
    const auto arquivoConfig = programa.Config();
    std::string xml = LerArquivo(arquivoConfig);
    xml = std::regex_replace(xml, std::regex(" smtpSenha=\"[^\"]*\""), " smtpSenha=\"s3nh@ claro\"");
    xml = std::regex_replace(xml, std::regex(" ftpSenha=\"[^\"]*\""), " ftpSenha=\"ftp-claro\"");
    tarvo::testing::WriteFileBytes(arquivoConfig, xml);

    // The commands that only read write nothing: the file stays as it is, and no log is started.
    for (const auto &[comando, saida] : {std::pair{"--listar", 0}, std::pair{"--estado", 0}}) {
        SCOPED_TRACE(comando);
        const auto r = RunProgram({programa.Programa().string(), comando}, programa.pasta.path(),
                                  std::chrono::seconds(60), {"DISPLAY=", "WAYLAND_DISPLAY="});
        ASSERT_EQ(r.exitCode, saida) << r.out << r.err;
        EXPECT_EQ(LerArquivo(arquivoConfig), xml);
        EXPECT_FALSE(std::filesystem::exists(programa.pasta / "TarvoBackup.log"));
    }

    const std::string aviso =
        "As senhas de e-mail e FTP estavam sem proteção em Config.xml e foram gravadas protegidas.";
    for (int execucao = 1; execucao <= 2; ++execucao) {
        SCOPED_TRACE(execucao);
        // Archive names carry the second: the second run must not reopen the first run's archive.
        if (execucao > 1)
            EsperarProximoSegundo();
        const auto r = programa.Executar();
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("email enviado com sucesso."), std::string::npos) << r.out;
        EXPECT_EQ(LerArquivo(servidores / ("msg" + std::to_string(execucao)) / "auth"), "LOGIN operador");
        const std::string config = LerArquivo(arquivoConfig);
        EXPECT_TRUE(platform::IsProtectedSecret(AtributoXml(config, "smtpSenha"))) << config;
        EXPECT_TRUE(platform::IsProtectedSecret(AtributoXml(config, "ftpSenha"))) << config;
        const std::string log = LerArquivo(programa.pasta / "TarvoBackup.log");
        for (const std::string &onde : {config, log, r.out, r.err, LerArquivo(servidores / "msg1" / "body")}) {
            EXPECT_EQ(onde.find("s3nh@"), std::string::npos);
            EXPECT_EQ(onde.find("ftp-claro"), std::string::npos);
        }
        EXPECT_EQ(Ocorrencias(r.out, aviso), execucao == 1 ? 1u : 0u) << r.out; // logged once, at the first run
    }
}

} // namespace

#endif
