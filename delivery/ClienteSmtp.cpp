/*
 * Sends one e-mail per EnviarEmail call over libcurl's SMTP. The message is built once as text.
 * Tentar then opens a fresh SessaoCurl, points it at the host and feeds the text through the Ler
 * read callback. The first try restricts authentication to AUTH LOGIN; when that is denied and the
 * server's EHLO lists mechanisms without LOGIN, Tentar reports it through loginNaoOferecido and
 * EnviarEmail tries once more, letting libcurl choose. Failures are logged at level 0 and return
 * false, and porta_ keeps the last parsed port for later calls with an empty port text.
 */
#include "delivery/ClienteSmtp.h"

#include "delivery/MensagemEmail.h"
#include "delivery/SessaoCurl.h"
#include "platform/LetterCase.h"
#include "run/RunLog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <sstream>

namespace tarvo::delivery {
namespace {

// This port selects the smtps scheme (TLS from the first byte); any other port uses smtp with
// STARTTLS when offered.
constexpr int kPortaTlsImplicito = 465;

// Read cursor over the message for Ler: texto must outlive the transfer, and posicao counts the
// bytes already handed to libcurl.
struct Leitura {
    const std::string *texto;
    size_t posicao = 0;
};

// Copies at most tamanho*quantos bytes from the cursor, returning 0 once the text is exhausted,
// which libcurl takes as the end of the upload. A 10,000-byte message with a 16,384-byte buffer:
// the first call copies 10,000 and the second returns 0.
size_t Ler(char *destino, size_t tamanho, size_t quantos, void *dados) {
    auto *l = static_cast<Leitura *>(dados);
    const size_t n = std::min(tamanho * quantos, l->texto->size() - l->posicao);
    std::memcpy(destino, l->texto->data() + l->posicao, n);
    l->posicao += n;
    return n;
}

// Frees the recipient list on every exit from Tentar, throws included; when an append fails the
// old list is kept, so it is still freed.
struct ListaCurl {
    curl_slist *lista = nullptr;
    ~ListaCurl() { curl_slist_free_all(lista); }
    void Acrescentar(const std::string &s) {
        curl_slist *nova = curl_slist_append(lista, s.c_str());
        if (!nova)
            throw std::bad_alloc();
        lista = nova;
    }
};

// The mechanisms of the last AUTH line of an EHLO reply ("250-AUTH PLAIN LOGIN"); after STARTTLS the
// second EHLO reply is the one that counts. Empty when the server lists none.
std::vector<std::string> MecanismosOferecidos(const std::string &respostas) {
    std::vector<std::string> mecanismos;
    std::istringstream linhas(respostas);
    std::string linha;
    while (std::getline(linhas, linha)) {
        // "250-AUTH " is 9 characters, so shorter lines cannot carry a mechanism; substr(4) skips
        // the code and its "-" or " " separator.
        if (linha.size() < 9 || linha.compare(0, 3, "250") != 0)
            continue;
        const std::string resto = platform::AsciiUpper(linha.substr(4));
        // Accepts "AUTH" followed by a space or by "=" (the "AUTH=LOGIN" form), and skips words
        // that merely start with AUTH.
        if (resto.compare(0, 4, "AUTH") != 0 || (resto.size() > 4 && resto[4] != ' ' && resto[4] != '='))
            continue;
        // A later AUTH line replaces the earlier list, so after STARTTLS the second EHLO reply
        // decides.
        mecanismos.clear();
        std::istringstream palavras(resto.substr(5));
        std::string m;
        while (palavras >> m)
            mecanismos.push_back(m);
    }
    return mecanismos;
}

} // namespace

// Trims spaces only. Text that is empty, holds a non-digit or has more than 9 digits is refused,
// so std::stoi cannot overflow an int: " 587 " gives 587, and "5 87" throws.
int ConverterPorta(const std::string &texto) {
    const auto inicio = texto.find_first_not_of(' ');
    const auto fim = texto.find_last_not_of(' ');
    const std::string digitos = inicio == std::string::npos ? std::string() : texto.substr(inicio, fim - inicio + 1);
    if (digitos.empty() || digitos.size() > 9 || digitos.find_first_not_of("0123456789") != std::string::npos)
        throw PortaInvalida("'" + texto + "' não é um número de porta válido");
    return std::stoi(digitos);
}

ClienteSmtp::ClienteSmtp(run::RunLog &log, std::function<void()> processarEventos)
    : log_(log), processarEventos_(std::move(processarEventos)) {}

bool ClienteSmtp::EnviarEmail(const ConfiguracaoEmail &config, const std::string &destinatarios,
                              const std::string &assunto, const std::string &corpo) {
    // Outside the protected section: a port text that is not a number escapes to the caller.
    if (!config.porta.empty())
        porta_ = ConverterPorta(config.porta);

    // From here, a bad sender address, an unparsable list or the lack of recipients becomes a log
    // entry and a false result, not an exception.
    try {
        ValidarEndereco(config.remetente);
        MensagemEmail m;
        m.remetente = config.remetente;
        m.enderecoSender = RemetentePadrao();
        m.destinatarios = LerListaEnderecos(destinatarios);
        m.assunto = assunto;
        m.corpo = corpo;
        m.data = std::time(nullptr);
        const std::string mensagem = MontarMensagem(m);
        // libcurl would turn a send without recipients into a HELP command that "succeeds".
        if (m.destinatarios.empty())
            throw std::invalid_argument("nenhum destinatário de e-mail informado");
        // One RCPT argument per parsed address, in angle brackets.
        std::vector<std::string> rcpt;
        for (const auto &d : m.destinatarios)
            rcpt.push_back("<" + d.endereco + ">");

        bool loginNaoOferecido = false;
        if (Tentar(config, mensagem, rcpt, true, loginNaoOferecido))
            return true;
        // The server lists mechanisms, none of them LOGIN: authenticate with one of those rather than not at all.
        if (loginNaoOferecido)
            return Tentar(config, mensagem, rcpt, false, loginNaoOferecido);
        return false;
    } catch (const std::exception &e) {
        log_.AdicionarLog(e.what(), 0);
        return false;
    }
}

bool ClienteSmtp::Tentar(const ConfiguracaoEmail &config, const std::string &mensagem,
                         const std::vector<std::string> &rcpt, bool somenteLogin, bool &loginNaoOferecido) {
    // Reset so a value left from an earlier call is never read as this try's answer.
    loginNaoOferecido = false;
    // A new session per try, so the fallback try reconnects from scratch.
    SessaoCurl sessao(cancelado_, limites_);
    CURL *h = sessao.Handle();
    const std::string url = MontarUrl(porta_ == kPortaTlsImplicito ? "smtps" : "smtp", config.host, porta_, "");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    sessao.ConfigurarTls();
    // STARTTLS when the server offers it, the clear otherwise; the other TLS settings come from
    // the session's ConfigurarTls.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));

    // Without a user no credentials are set, so libcurl sends no AUTH at all.
    if (!config.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, config.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, config.senha.c_str());
        if (somenteLogin)
            curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const std::string de = "<" + config.remetente + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.c_str());
    ListaCurl para;
    for (const auto &r : rcpt)
        para.Acrescentar(r);
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, para.lista);

    // leitura and mensagem live on this frame until Executar returns, as the read callback uses
    // them throughout the transfer.
    Leitura leitura{&mensagem};
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &Ler);
    curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mensagem.size()));
    // The total time allowed grows with the message size.
    sessao.LimitarTempo(static_cast<int64_t>(mensagem.size()));

    const CURLcode r = sessao.Executar(processarEventos_);
    if (r == CURLE_OK)
        return true;

    // Only the LOGIN-restricted try with a user can fall back. An empty mechanism list (no AUTH
    // advertised) or one that contains LOGIN is a real denial and is logged below.
    if (r == CURLE_LOGIN_DENIED && somenteLogin && !config.usuario.empty()) {
        const auto mecanismos = MecanismosOferecidos(sessao.RespostasServidor());
        if (!mecanismos.empty() && std::find(mecanismos.begin(), mecanismos.end(), "LOGIN") == mecanismos.end()) {
            loginNaoOferecido = true;
            return false;
        }
    }
    // Every other failure, a cancel included, ends here with libcurl's error text.
    log_.AdicionarLog(sessao.ErroTexto(), 0);
    return false;
}

} // namespace tarvo::delivery
