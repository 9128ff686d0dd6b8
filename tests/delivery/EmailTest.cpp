// The e-mail report against a real SMTP server (aiosmtpd) on 127.0.0.1: what arrives (headers, body bytes,
// recipients, accented texts), authentication, STARTTLS and implicit TLS with certificate checks, the port
// rule and the failure paths with their log lines.
#include "ApoioEntregas.h"

#include "delivery/ClienteSmtp.h"
#include "delivery/EnderecosEmail.h"
#include "delivery/MensagemEmail.h"
#include "delivery/RelatorioEmail.h"
#include "support/PortaLocal.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::delivery;
using namespace tarvo::testing;

namespace {

// The separator is 35 underscores and stands between the comment and the log in each body.
const std::string kSeparador(35, '_');

// One certificate serves the whole test program. It is made on first use, and every TLS test reads
// the same files.
const CertificadoTeste &Certificado() {
    static CertificadoTeste c;
    return c;
}

class EmailTest : public ::testing::Test {
protected:
    // Each server writes what it received under the test's caixa folder, which Mensagem, Campo and
    // Chegou read. A server that is not ready still comes back, with a failed expectation that
    // shows its output.
    std::unique_ptr<ServidorPeer> Iniciar(std::vector<std::string> args) {
        args.insert(args.begin(), {"--out", caixa.path().string()});
        auto s = std::make_unique<ServidorPeer>("smtp_server.py", args, caixa.path());
        EXPECT_TRUE(s->Pronto()) << s->Saida();
        return s;
    }

    // Two recipients, one with a quoted display name that holds a comma; the subject is accented
    // and the comment has a CR LF inside.
    ConfiguracaoEmail Config(int porta) {
        ConfiguracaoEmail c;
        c.destinatarios = "ana@exemplo.com.br, \"Silva, João\" <joao@exemplo.com.br>";
        c.remetente = "backup@posto.com.br";
        c.assunto = "Relatório do backup — posto São José";
        c.comentario = "Posto central\r\nfilial 2";
        c.host = "127.0.0.1";
        c.porta = std::to_string(porta);
        c.usuario = "operador";
        c.senha = "s3nh@-secreta";
        return c;
    }

    // Messages are stored as folders msg1, msg2 and so on in arrival order, with one file per
    // recorded field.
    std::filesystem::path Mensagem(int n) const { return caixa / ("msg" + std::to_string(n)); }
    std::string Campo(int n, const std::string &nome) const { return LerArquivo(Mensagem(n) / nome); }
    bool Chegou(int n) const { return std::filesystem::exists(Mensagem(n)); }

    LogTeste log;
    TempDir caixa;
    int eventos = 0;
    // The callback counts the calls the client makes while it waits; the report test checks that
    // the count grew.
    ClienteSmtp cliente{log.log, [this] { ++eventos; }};
};

// The body is "Comentários:", a lone CR, the comment, a lone CR, the separator, a lone CR and then
// the log, with the line endings of the comment and the log left as they are. An empty comment
// therefore gives two CRs in a row.
TEST(CorpoEmail, ComentarioSeparadorELogComCarriageReturnSozinho) {
    EXPECT_EQ(ComporCorpoEmail("", "linha 1\r\n"), "Comentários:\r\r" + kSeparador + "\rlinha 1\r\n");
    EXPECT_EQ(ComporCorpoEmail("a\r\nb", ""), "Comentários:\ra\r\nb\r" + kSeparador + "\r");
}

// The report keeps the last body it built and calls AoMudarCorpo only when a new body differs from
// it.
TEST(CorpoEmail, BufferGuardaOCorpoEAvisaCadaMudanca) {
    LogTeste log;
    ClienteSmtp cliente(log.log, {});
    ConfiguracaoEmail config;
    config.comentario = "nota";
    RelatorioEmail relatorio(log.log, cliente, [&] { return config; });
    int mudancas = 0;
    relatorio.AoMudarCorpo = [&] { ++mudancas; };

    log.log.AdicionarLog("Software de Backup iniciado.", 0);
    const std::string corpo = relatorio.MontarCorpoEmail();
    // The body ends with the log's full text at the moment the body was built.
    EXPECT_EQ(corpo, "Comentários:\rnota\r" + kSeparador + "\r" + log.log.Texto());
    EXPECT_EQ(relatorio.Corpo(), corpo);
    EXPECT_EQ(mudancas, 1);
    relatorio.MontarCorpoEmail();
    EXPECT_EQ(mudancas, 1) << "an unchanged body is no change";
    config.comentario = "outra nota";
    relatorio.MontarCorpoEmail();
    EXPECT_EQ(mudancas, 2);
}

// An entry may be a bare address, a quoted or plain display name with an address in angle
// brackets, or a group "Name: a, b;" whose members count one by one. Empty entries are skipped,
// and a comment in parentheses after an address is dropped.
TEST(EnderecosEmail, ListaRfc5322) {
    const auto lista = LerListaEnderecos(
        " a@x.com,\"Silva, Ana\" <b@y.com> , Jo\xC3\xA3o <c@z.com>, , Equipe: d@w.com, e@w.com;, f@v.com (chefe)");
    ASSERT_EQ(lista.size(), 6u);
    EXPECT_EQ(lista[0].endereco, "a@x.com");
    EXPECT_EQ(lista[1].nome, "Silva, Ana");
    EXPECT_EQ(lista[1].endereco, "b@y.com");
    EXPECT_EQ(lista[2].nome, "Jo\xC3\xA3o");
    EXPECT_EQ(lista[3].endereco, "d@w.com");
    EXPECT_EQ(lista[4].endereco, "e@w.com");
    EXPECT_EQ(lista[5].endereco, "f@v.com");
    EXPECT_TRUE(LerListaEnderecos("").empty());
    // Nothing that could add a command to the SMTP conversation gets through.
    EXPECT_THROW(LerListaEnderecos("a@x.com\r\nRSET"), std::invalid_argument);
    // A quote that is never closed is an error; it is not read to the end of the text.
    EXPECT_THROW(LerListaEnderecos("\"sem fim <a@x.com>"), std::invalid_argument);
}

// Spaces around the number are allowed. A sign, a space inside, any other character or an empty
// text throws PortaInvalida, so the client has to handle an empty port before it converts.
TEST(PortaSmtp, TextoQueNaoENumeroEErro) {
    EXPECT_EQ(ConverterPorta("2525"), 2525);
    EXPECT_EQ(ConverterPorta(" 25 "), 25);
    for (const char *texto : {"", "25a", "abc", "-25", "2 5"})
        EXPECT_THROW(ConverterPorta(texto), PortaInvalida) << texto;
}

TEST_F(EmailTest, RelatorioChegaInteiroComCabecalhosDestinatariosEAcentos) {
    // The server refuses mail without a login, so the mail's arrival shows that the client
    // authenticated with these credentials.
    auto servidor = Iniciar({"--user", "operador", "--password", "s3nh@-secreta", "--auth-required"});
    ConfiguracaoEmail config = Config(servidor->Porta());
    // The group adds a third envelope recipient, which appears in To without the group's name.
    config.destinatarios += ", Equipe: carla@exemplo.com.br;";
    RelatorioEmail relatorio(log.log, cliente, [&] { return config; });
    log.log.AdicionarLog("Software de Backup iniciado.", 0);
    log.log.AdicionarLog("", 0);
    log.log.AdicionarLog("Descrição do backup: \"Ordane ação\"", 0);
    // The log text is taken before sending, because the send adds its own lines and those must not
    // be in the body.
    const std::string textoLog = log.log.Texto();

    relatorio.EnviarRelatorioEmail();

    ASSERT_TRUE(Chegou(1)) << servidor->Saida() << log.log.Texto();
    EXPECT_EQ(Campo(1, "body"), "Comentários:\rPosto central\r\nfilial 2\r" + kSeparador + "\r" + textoLog)
        << "the report lines of the send itself are not in the mail";
    EXPECT_EQ(Campo(1, "subject"), config.assunto);
    // The envelope recipients are bare addresses; To keeps the display name, recorded by the
    // server without its quotes.
    EXPECT_EQ(Campo(1, "rcpts"), "ana@exemplo.com.br\njoao@exemplo.com.br\ncarla@exemplo.com.br");
    EXPECT_EQ(Campo(1, "to"), "ana@exemplo.com.br\nSilva, João <joao@exemplo.com.br>\ncarla@exemplo.com.br");
    EXPECT_EQ(Campo(1, "from"), "backup@posto.com.br");
    EXPECT_EQ(Campo(1, "mailfrom"), "backup@posto.com.br");
    // Sender is a fixed display name with RemetentePadrao(), while From and MAIL FROM carry the
    // configured sender.
    EXPECT_EQ(Campo(1, "sender"), "Zorv Backup <" + RemetentePadrao() + ">");
    EXPECT_EQ(Campo(1, "xpriority"), "1");
    EXPECT_EQ(Campo(1, "mailer"), "0");
    EXPECT_FALSE(Campo(1, "date").empty());
    EXPECT_EQ(Campo(1, "auth"), "LOGIN operador");
    EXPECT_EQ(Campo(1, "tls"), "0") << "a server without STARTTLS still gets the mail";
    const std::string raw = Campo(1, "raw");
    EXPECT_EQ(raw.find("Content-Disposition"), std::string::npos) << "no attachment";
    EXPECT_EQ(raw.find("Aviso Zorv Backup"), std::string::npos);

    const auto m = log.Mensagens();
    ASSERT_GE(m.size(), 2u);
    // The last two lines are the start of the send and its success, written at the nested level
    // marked with a bar.
    EXPECT_EQ(m[m.size() - 2], "Enviando relatório pelo e-mail.");
    EXPECT_EQ(m.back(), "|    email enviado com sucesso.");
    EXPECT_GT(eventos, 0) << "the window handles its events while the client waits";
}

TEST_F(EmailTest, AssuntoLongoAcentuadoEmVariasPalavrasCodificadas) {
    // With an empty mechanism list the server offers no AUTH, so no login is tried.
    auto servidor = Iniciar({"--mechanisms", ""});
    // The subject is long and accented, so it needs several encoded words in the header, and the
    // server still decodes it back to the same text.
    const std::string assunto = "Relatório diário de cópias — ação concluída às 23h no posto São João da Boa Vista";
    ASSERT_TRUE(cliente.EnviarEmail(Config(servidor->Porta()), "a@b.com", assunto, "corpo")) << log.log.Texto();
    EXPECT_EQ(Campo(1, "subject"), assunto);
    EXPECT_EQ(Campo(1, "body"), "corpo");
}

TEST_F(EmailTest, AutenticacaoConformeOServidorOferece) {
    struct Caso {
        std::string mecanismos;
        std::string usuario;
        std::string authEsperado;
    };
    // The client uses LOGIN when it is offered, falls back to another offered mechanism, and skips
    // AUTH when none is offered or no user is set; the send succeeds in every case.
    const Caso casos[] = {
        {"LOGIN,PLAIN", "operador", "LOGIN operador"}, // LOGIN preferred when listed
        {"PLAIN", "operador", "PLAIN operador"},       // another mechanism rather than none
        {"", "operador", ""},                          // no AUTH listed: sent without
        {"LOGIN,PLAIN", "", ""},                       // no user: no AUTH
    };
    int n = 0;
    for (const Caso &caso : casos) {
        auto servidor = Iniciar({"--mechanisms", caso.mecanismos, "--user", "operador", "--password", "s3nh@-secreta"});
        ConfiguracaoEmail config = Config(servidor->Porta());
        config.usuario = caso.usuario;
        EXPECT_TRUE(cliente.EnviarEmail(config, "a@b.com", "x", "y"))
            << caso.mecanismos << log.log.Texto() << servidor->Porta() << servidor->Saida();
        ++n;
        EXPECT_EQ(Campo(1, "auth"), caso.authEsperado) << caso.mecanismos;
        // Removing the stored message keeps a field from the previous case from passing as this
        // case's.
        std::filesystem::remove_all(Mensagem(1));
    }
}

// TARVO_CA_FILE first points at the test certificate and then at the system CA bundle, which does
// not hold this self-signed certificate.
TEST_F(EmailTest, StarttlsComCertificadoVerificado) {
    ASSERT_TRUE(Certificado().ok);
    auto servidor = Iniciar({"--starttls", Certificado().cert.string(), Certificado().key.string(), "--user",
                             "operador", "--password", "s3nh@-secreta", "--auth-required"});
    {
        ScopedEnv ca("TARVO_CA_FILE", Certificado().cert.string());
        ASSERT_TRUE(cliente.EnviarEmail(Config(servidor->Porta()), "a@b.com", "x", "y")) << log.log.Texto();
        EXPECT_EQ(Campo(1, "tls"), "1");
        EXPECT_EQ(Campo(1, "auth"), "LOGIN operador");
    }
    // A certificate that does not verify fails the send; nothing goes out in the clear instead.
    ScopedEnv semCa("TARVO_CA_FILE", "/etc/ssl/certs/ca-certificates.crt");
    // With the wrong CA list the handshake fails and the client does not fall back to plain text,
    // so no second message arrives.
    EXPECT_FALSE(cliente.EnviarEmail(Config(servidor->Porta()), "a@b.com", "x", "y"));
    EXPECT_FALSE(Chegou(2));
    EXPECT_NE(log.log.Texto().find("certificate"), std::string::npos) << log.log.Texto();
}

// Port 465 means TLS from the first byte, with no STARTTLS. This server offers nothing else, so a
// success shows that the client began with the handshake.
TEST_F(EmailTest, Porta465FalaTlsDesdeOPrimeiroByte) {
    ASSERT_TRUE(Certificado().ok);
    auto servidor = std::make_unique<ServidorPeer>(
        "smtp_server.py",
        std::vector<std::string>{"--out", caixa.path().string(), "--port", "465", "--implicit-tls",
                                 Certificado().cert.string(), Certificado().key.string(), "--mechanisms", ""},
        caixa.path());
    ASSERT_TRUE(servidor->Pronto()) << "the SMTP peer could not listen on port 465 (taken, or the tests do not run as "
                                       "root): "
                                    << servidor->Saida();
    ScopedEnv ca("TARVO_CA_FILE", Certificado().cert.string());
    ASSERT_TRUE(cliente.EnviarEmail(Config(465), "a@b.com", "x", "y")) << log.log.Texto();
    EXPECT_EQ(Campo(1, "tls"), "1");
}

TEST_F(EmailTest, PortaVaziaUsaAUltimaUsada) {
    // A new client reports port 25 before any send has set one.
    EXPECT_EQ(cliente.Porta(), 25) << "25 until a port is set";
    auto servidor = Iniciar({"--mechanisms", ""});
    ConfiguracaoEmail config = Config(servidor->Porta());
    ASSERT_TRUE(cliente.EnviarEmail(config, "a@b.com", "primeiro", "y")) << log.log.Texto();
    // An empty port keeps the one from the previous send, so the mail reaches the same server
    // again.
    config.porta = "";
    ASSERT_TRUE(cliente.EnviarEmail(config, "a@b.com", "segundo", "y")) << log.log.Texto();
    EXPECT_EQ(Campo(2, "subject"), "segundo");
    EXPECT_EQ(cliente.Porta(), servidor->Porta());

    config.porta = "25x";
    // A port that is not a number throws from the client itself.
    EXPECT_THROW(cliente.EnviarEmail(config, "a@b.com", "x", "y"), PortaInvalida);
    // The report itself lets nothing escape: two log lines instead.
    RelatorioEmail relatorio(log.log, cliente, [&] { return config; });
    EXPECT_NO_THROW(relatorio.EnviarRelatorioEmail());
    const auto m = log.Mensagens();
    EXPECT_EQ(m[m.size() - 3], "Enviando relatório pelo e-mail.");
    // The error line quotes the bad port text.
    EXPECT_NE(m[m.size() - 2].find("25x"), std::string::npos);
    EXPECT_EQ(m.back(), "|    erro no envio do e-mail!");
    EXPECT_FALSE(Chegou(3));
}

TEST_F(EmailTest, FalhasViramDuasLinhasDeLog) {
    // One server serves all cases. Its password differs from the one in Config, and one recipient
    // is refused.
    auto servidor = Iniciar(
        {"--user", "operador", "--password", "outra", "--auth-required", "--reject-rcpt", "recusado@exemplo.com"});
    struct Caso {
        const char *nome;
        std::function<void(ConfiguracaoEmail &)> ajustar;
        const char *trecho; // part of the logged error text
    };
    // The connection case points at a port with no listener, and the login case keeps the wrong
    // password from Config. The recipient cases use the right password to get past login, and the
    // empty trecho matches any text. The last case puts CR LF into the sender, which is refused as
    // invalid.
    const Caso casos[] = {
        {"conexão recusada", [](ConfiguracaoEmail &c) { c.porta = std::to_string(tarvo::testing::PortaSemNinguem()); },
         "onnect"},
        {"login recusado", [](ConfiguracaoEmail &) {}, "535"},
        {"destinatário recusado",
         [](ConfiguracaoEmail &c) {
             c.senha = "outra";
             c.destinatarios = "a@b.com, recusado@exemplo.com";
         },
         "550"},
        {"sem destinatário",
         [](ConfiguracaoEmail &c) {
             c.senha = "outra";
             c.destinatarios = "";
         },
         ""},
        {"remetente com quebra de linha", [](ConfiguracaoEmail &c) { c.remetente = "a@b.com\r\nDATA"; }, "inválido"},
    };
    for (const Caso &caso : casos) {
        ConfiguracaoEmail config = Config(servidor->Porta());
        caso.ajustar(config);
        RelatorioEmail relatorio(log.log, cliente, [&] { return config; });
        relatorio.EnviarRelatorioEmail();
        const auto m = log.Mensagens();
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ(m[m.size() - 3], "Enviando relatório pelo e-mail.") << caso.nome;
        EXPECT_FALSE(m[m.size() - 2].empty()) << caso.nome;
        EXPECT_EQ(m[m.size() - 2].rfind("|", 0), std::string::npos) << "error text at level 0: " << caso.nome;
        EXPECT_NE(m[m.size() - 2].find(caso.trecho), std::string::npos) << caso.nome << ": " << m[m.size() - 2];
        EXPECT_EQ(m.back(), "|    erro no envio do e-mail!") << caso.nome;
    }
    EXPECT_FALSE(Chegou(1));
    // Neither the password from Config nor the server's own password appears anywhere in the log.
    EXPECT_EQ(log.log.Texto().find("s3nh@"), std::string::npos) << "the password never reaches the log";
    EXPECT_EQ(log.log.Texto().find("outra"), std::string::npos);
}

// A peer that takes the connection and never says a word: the send ends on a cancel (the end of the program) or
// on its total time, within seconds, as a failed send.
TEST(EmailInterrompido, UmServidorMudoNaoSeguraOEnvio) {
    // A local port that accepts the connection and never answers.
    const tarvo::testing::PortaLocal muda(tarvo::testing::PortaLocal::Modo::Muda);
    ASSERT_TRUE(muda.Pronta());
    const std::string porta = std::to_string(muda.Porta());

    // The first pass asks to cancel after 800 ms. The second never cancels and instead sets a
    // 2-second limit through LimitesRede; both passes must end within 5 seconds.
    for (const bool cancelar : {true, false}) {
        tarvo::testing::LogTeste log;
        ClienteSmtp cliente(log.log, {});
        std::atomic<bool> pedido{false};
        cliente.SetCancelamento([&] { return pedido.load(); });
        if (!cancelar) {
            LimitesRede limites;
            limites.tempoMinimo = std::chrono::seconds(2);
            cliente.DefinirLimites(limites);
        }
        std::thread fim([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // In the second pass this stores false, so the flag stays unset and only the limit can
            // end the send.
            pedido = cancelar;
        });
        const auto antes = std::chrono::steady_clock::now();
        // Only three fields are non-empty: the sender address, the host and the silent port.
        const bool enviado = cliente.EnviarEmail({"", "backup@posto.com.br", "", "", "127.0.0.1", porta, "", ""},
                                                 "gerente@posto.com.br", "Backup", "corpo");
        const auto duracao = std::chrono::steady_clock::now() - antes;
        // The thread is joined before any check, so it never outlives the flag it writes.
        fim.join();
        EXPECT_FALSE(enviado);
        EXPECT_LT(duracao, std::chrono::seconds(5)) << cancelar;
        ASSERT_FALSE(log.Mensagens().empty());
        if (cancelar)
            EXPECT_EQ(log.Mensagens().back(), "transferência cancelada");
        else
            EXPECT_NE(log.Mensagens().back().find("time"), std::string::npos) << log.Mensagens().back();
    }
}

} // namespace
