// A whole run through the program's headless "--executar ID" with the disc copy, the FTP upload and the
// e-mail report switched on, against a file-backed drive and real FTP and SMTP servers on 127.0.0.1.
#include "ApoioEntregas.h"
#include "ProgramaComTrabalho.h"

#include "support/EsperarAte.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include "platform/Process.h"

#include <chrono>
#include <csignal>
#include <random>

#ifdef TARVO_EXE

using namespace tarvo;
using namespace tarvo::testing;

namespace {

// One run drives all three deliveries, so each check below reads a different witness: the
// program's stdout, the ISO image read back with osirrox, the FTP server's root, or the files the
// SMTP server writes for each message.
TEST(ExecutarComEntregas, DiscoFtpEEmailNumaExecucao) {
    ProgramaComTrabalho programa(TARVO_EXE, std::string(300000, 'x') + "fim do caixa");
    const auto &pasta = programa.pasta;
    TempDir servidores;
    // The FTP server serves only the "ftp" subfolder, so its command log "comandos.txt" and the
    // SMTP output stay outside the tree that uploads land in.
    std::filesystem::create_directories(servidores / "ftp");
    const auto iso = pasta / "copia.iso";

    // The SMTP server demands authentication with this user and password, the same pair stored in
    // the configuration below, so a wrong stored password would fail the e-mail step.
    ServidorPeer smtp(
        "smtp_server.py",
        {"--out", servidores.path().string(), "--user", "operador", "--password", "s3nh@", "--auth-required"},
        servidores.path());
    ServidorPeer ftp("ftp_server.py",
                     {"--root", (servidores / "ftp").string(), "--log", (servidores / "comandos.txt").string()},
                     servidores.path());
    // Both servers must be ready before their ports are read into the configuration; on failure
    // the server's own output explains why.
    ASSERT_TRUE(smtp.Pronto()) << smtp.Saida();
    ASSERT_TRUE(ftp.Pronto()) << ftp.Saida();

    programa.GravarDados(
        "Posto São José",
        [&](store::Table &c) {
            c.SetBoolean("emailAutoEnviar", true);
            // The second recipient has a quoted display name containing a comma; the "rcpts" check
            // expects exactly two addresses, so that comma must not split it.
            c.SetString("emailDestin", "gerente@posto.com.br, \"Caixa, João\" <caixa@posto.com.br>");
            c.SetString("emailRemet", "backup@posto.com.br");
            c.SetString("emailAssunto", "Relatório do backup");
            c.SetString("emailTexto", "Posto central");
            c.SetString("smtpHost", "127.0.0.1");
            c.SetInteger("smtpPorta", smtp.Porta());
            c.SetString("smtpUsuario", "operador");
            c.SetString("smtpSenha", "s3nh@");
            c.SetBoolean("ftpAutoEnviar", true);
            c.SetString("ftpHost", "127.0.0.1");
            c.SetString("ftpUsuario", "tarvo");
            c.SetString("ftpSenha", "segredo");
            c.SetString("ftpHostDir", "backups");
        },
        [](store::Table &t) {
            t.SetBoolean("BurnDuplicate", true);
            t.SetInteger("FileMaxCount", 5);
        });
    // The FTP port goes into the configuration file rather than the table; on failure the file's
    // content is printed.
    ASSERT_TRUE(programa.DefinirPortaFtp(ftp.Porta())) << LerArquivo(programa.Config());

    // "stdio:" plus a path points the burner at a file, so the disc is the image written to
    // copia.iso.
    const auto r = programa.Executar({"TARVO_GRAVADORES=stdio:" + iso.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    // The loop keeps the last entry found; an empty path afterwards means the run left no archive
    // in "saida".
    std::filesystem::path arquivo;
    for (const auto &e : std::filesystem::directory_iterator(pasta / "saida"))
        arquivo = e.path();
    ASSERT_FALSE(arquivo.empty());
    const std::string nome = arquivo.filename().string();
    const std::string bytes = LerArquivo(arquivo);

    // Disc: the archive in the image's root under its own name, written before the program ended.
    EXPECT_NE(r.out.find("Gravando arquivo: " + arquivo.string()), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">> Gravação de CD/DVD finalizada."), std::string::npos) << r.out;
    const auto extraido = pasta / "extraido.zip";
    // osirrox pulls the archive from the image root by its own name, aborting only on fatal errors
    // and within 60 seconds.
    const auto x =
        RunProgram({"osirrox", "-abort_on", "FATAL", "-indev", iso.string(), "-extract", "/" + nome, extraido.string()},
                   {}, std::chrono::seconds(60));
    EXPECT_EQ(x.exitCode, 0) << x.err;
    EXPECT_TRUE(LerArquivo(extraido) == bytes);

    // FTP: the same bytes in the target directory, progress in the log.
    EXPECT_TRUE(LerArquivo(servidores / "ftp" / "backups" / nome) == bytes);
    EXPECT_NE(r.out.find("100% Transferidos... "), std::string::npos) << r.out;

    // E-mail: after the footer, with the run's lines in the body, to both recipients.
    const auto rodape = r.out.find("_ _ _ _ _ _ _ _ _ _ _ FIM");
    const auto envio = r.out.find("Enviando relatório pelo e-mail.");
    EXPECT_NE(rodape, std::string::npos);
    // The report is sent after the log footer; if the footer is missing, the npos check above
    // already fails.
    EXPECT_GT(envio, rodape);
    EXPECT_NE(r.out.find("email enviado com sucesso."), std::string::npos) << r.out;
    // The SMTP server stores the first message in "msg1", with the body, recipients, subject and
    // login in separate files.
    const auto mensagem = servidores / "msg1";
    const std::string corpo = LerArquivo(mensagem / "body");
    // rfind at position 0 is a prefix test: the body opens with the comment lines, separated by
    // '\r'.
    EXPECT_EQ(corpo.rfind("Comentários:\rPosto central\r", 0), 0u) << corpo;
    EXPECT_NE(corpo.find("Descrição do backup: \"Posto São José\""), std::string::npos) << corpo;
    EXPECT_NE(corpo.find("Gravando arquivo: "), std::string::npos);
    // The "Enviando relatório" line is logged after the body was built, so it must not appear in
    // the mail.
    EXPECT_EQ(corpo.find("Enviando relatório"), std::string::npos);
    EXPECT_EQ(LerArquivo(mensagem / "rcpts"), "gerente@posto.com.br\ncaixa@posto.com.br");
    EXPECT_EQ(LerArquivo(mensagem / "subject"), "Relatório do backup");
    EXPECT_EQ(LerArquivo(mensagem / "auth"), "LOGIN operador") << "the protected password was read back";
    // Neither password may reach the program's output.
    EXPECT_EQ(r.out.find("s3nh@"), std::string::npos);
    EXPECT_EQ(r.out.find("segredo"), std::string::npos);
}

// SIGTERM while the FTP server takes its time over the upload: the program cancels the run and ends within
// seconds, the upload named as cancelled in the log, the local archive kept.
TEST(ExecutarComEntregas, SigtermDuranteUmEnvioLentoEncerraEmSegundos) {
    // A fixed seed keeps the 600000 pseudo-random bytes the same on every run.
    std::mt19937 gerador(11);
    std::string caixa(600000, '\0');
    for (auto &b : caixa)
        b = static_cast<char>(gerador());
    ProgramaComTrabalho programa(TARVO_EXE, caixa);
    TempDir servidores;
    std::filesystem::create_directories(servidores / "ftp");
    ServidorPeer ftp(
        "ftp_server.py",
        {"--root", (servidores / "ftp").string(), "--log", (servidores / "comandos.txt").string(), "--lento", "20000"},
        servidores.path());
    ASSERT_TRUE(ftp.Pronto()) << ftp.Saida();
    programa.GravarDados("Posto lento", [&](store::Table &c) {
        c.SetBoolean("ftpAutoEnviar", true);
        c.SetString("ftpHost", "127.0.0.1");
        c.SetString("ftpUsuario", "tarvo");
        c.SetString("ftpSenha", "segredo");
        c.SetString("ftpHostDir", "backups");
    });
    ASSERT_TRUE(programa.DefinirPortaFtp(ftp.Porta())) << LerArquivo(programa.Config());

    // The process is started directly, so the test holds its pid and can signal it mid-run;
    // DISPLAY and WAYLAND_DISPLAY are set to empty.
    auto processo = platform::Process::Start({programa.Programa(),
                                              {"--executar", std::to_string(programa.id)},
                                              programa.pasta.path(),
                                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}});
    ASSERT_TRUE(processo);
    const auto log = programa.pasta / "TarvoBackup.log";
    // The upload is under way: the program shows its progress and the server has the transfer command.
    ASSERT_TRUE(tarvo::testing::EsperarAte(
        [&] {
            // Both sides must show the transfer: the program's progress line and the server's
            // STOR, so the signal lands during the data transfer.
            return LerArquivo(log).find("% Transferidos") != std::string::npos &&
                   LerArquivo(servidores / "comandos.txt").find("STOR ") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << LerArquivo(log);

    const auto antes = std::chrono::steady_clock::now();
    ::kill(processo->Pid(), SIGTERM);
    // After 20 seconds the process is killed so none is left behind before the assertion fails.
    const bool terminou = processo->WaitFor(std::chrono::seconds(20));
    if (!terminou)
        processo->Kill();
    ASSERT_TRUE(terminou);
    // Five seconds is far below the time the slow server would need, so only cancelling the upload
    // can meet it.
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(5));
    EXPECT_EQ(processo->ExitCode(), 4) << LerArquivo(log); // cancelled
    EXPECT_NE(LerArquivo(log).find("Envio por FTP cancelado: "), std::string::npos) << LerArquivo(log);
    // Exactly one entry in "saida": the local archive survives the cancelled upload.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(programa.pasta / "saida"),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace

#endif
