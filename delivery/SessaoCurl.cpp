/*
 * Drives one libcurl easy handle through a private multi handle, so the caller's event processing
 * and a cancel check run between short network waits. The constructor fixes the options shared by
 * every request. The caller then sets up each request on Handle(), with ConfigurarTls and
 * LimitarTempo, and runs it with Executar. Vigiar repeats the event and cancel work inside
 * libcurl's own steps. Depurar collects the server's reply lines, which ErroTexto and
 * RespostasServidor read after the request. MontarUrl builds the request address through libcurl's
 * URL parser.
 */
#include "delivery/SessaoCurl.h"

#include "platform/Environment.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>

namespace tarvo::delivery {
namespace {

// curl_global_init is process-wide, so call_once runs it a single time however many sessions are
// built, and from whichever thread builds the first.
void IniciarCurlUmaVez() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// This is both the longest curl_multi_poll wait in Executar and the shortest gap between event
// calls from Vigiar, which bounds how late a cancel is noticed.
constexpr long kEsperaMaximaMs = 50;
constexpr size_t kMaximoUltimaResposta = 512;

} // namespace

SessaoCurl::SessaoCurl(Cancelamento cancelado, LimitesRede limites)
    : cancelado_(std::move(cancelado)), limites_(limites) {
    IniciarCurlUmaVez();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_)
        throw std::runtime_error("libcurl: não foi possível criar a conexão");
    // erro_ receives libcurl's detailed failure text. Executar empties it before each request, and
    // ErroTexto prefers it to curl_easy_strerror.
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, erro_);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // "*" turns the proxy off for every host, whatever proxy variables the environment holds.
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(easy_, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // A connection that stalls (or drips) is given up rather than hanging the run.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, limites_.velocidadeBaixa);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, limites_.tempoVelocidadeBaixa);
    // With zero bytes the total limit is the floor alone, 120000 ms with the default limits, until
    // the caller sets it per request.
    LimitarTempo(0);
    // The transfer-info callback is only called when progress is enabled.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &SessaoCurl::Vigiar);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &SessaoCurl::Depurar);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    // The debug callback only receives data in verbose mode; Depurar keeps just the incoming
    // header lines.
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
}

SessaoCurl::~SessaoCurl() {
    Fechar();
}

// Both pointers are nulled, so the destructor's later call does nothing and Executar afterwards
// throws logic_error.
void SessaoCurl::Fechar() {
    // The connections live in the multi handle's pool; cleaning it up says QUIT on each of them.
    if (multi_) {
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
    if (easy_) {
        curl_easy_cleanup(easy_);
        easy_ = nullptr;
    }
}

// With bytes = 1000000 and speed 32768, the quotient gives 30 × 1000 = 30000 ms and the remainder
// 16960 gives 16960000 / 32768 = 517 ms. The total is 120000 + 30517 = 150517 ms. Splitting the
// division keeps bytes × 1000 from being formed whole. Negative bytes count as 0, and a speed
// below 1 counts as 1.
void SessaoCurl::LimitarTempo(int64_t bytes) {
    const int64_t velocidade = std::max<int64_t>(limites_.velocidadeMinima, 1);
    const int64_t ms = limites_.tempoMinimo.count() + std::max<int64_t>(bytes, 0) / velocidade * 1000 +
                       std::max<int64_t>(bytes, 0) % velocidade * 1000 / velocidade;
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<int64_t>(ms, LONG_MAX)));
}

void SessaoCurl::ConfigurarTls() {
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 requires the certificate to name the host connected to.
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto ca = platform::GetEnv("TARVO_CA_FILE"); ca && !ca->empty())
        curl_easy_setopt(easy_, CURLOPT_CAINFO, ca->c_str());
}

int SessaoCurl::Vigiar(void *eu, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados) {
    auto *sessao = static_cast<SessaoCurl *>(eu);
    const auto agora = std::chrono::steady_clock::now();
    // processarEventos_ is non-null only while Executar runs. ultimosEventos_ limits these calls
    // to one per 50 ms.
    if (sessao->processarEventos_ && *sessao->processarEventos_ &&
        agora - sessao->ultimosEventos_ >= std::chrono::milliseconds(kEsperaMaximaMs)) {
        sessao->ultimosEventos_ = agora;
        (*sessao->processarEventos_)();
    }
    if (sessao->CancelamentoPedido()) {
        sessao->cancelada_ = true;
        // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK, and
        // cancelada_ makes ErroTexto report the cancel text.
        return 1;
    }
    if (sessao->progresso_)
        sessao->progresso_(static_cast<int64_t>(enviados));
    return 0;
}

int SessaoCurl::Depurar(CURL *, curl_infotype tipo, char *dados, size_t tamanho, void *eu) {
    // Only what the server says is kept: our own commands carry the credentials.
    if (tipo != CURLINFO_HEADER_IN)
        return 0;
    auto *sessao = static_cast<SessaoCurl *>(eu);
    // The line is cut to 512 bytes before its line ends are trimmed.
    std::string linha(dados, std::min(tamanho, kMaximoUltimaResposta));
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r'))
        linha.pop_back();
    // A server that talks without end fills no memory: the lines beyond the cap are dropped.
    if (sessao->respostas_.size() + linha.size() < sessao->limites_.maximoRespostas) {
        sessao->respostas_ += linha;
        sessao->respostas_ += '\n';
    }
    sessao->ultimaResposta_ = std::move(linha);
    return 0;
}

CURLcode SessaoCurl::Executar(const std::function<void()> &processarEventos) {
    if (!easy_ || !multi_)
        throw std::logic_error("SessaoCurl: sessão já encerrada");
    erro_[0] = '\0';
    cancelada_ = false;
    processarEventos_ = &processarEventos;
    ultimosEventos_ = std::chrono::steady_clock::now();
    respostas_.clear();
    ultimaResposta_.clear();
    // The handle is added per request and removed at the end, while the connection stays pooled in
    // the multi handle for the next request.
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
        throw std::runtime_error("libcurl: não foi possível iniciar a transferência");

    CURLcode resultado = CURLE_OK;
    bool terminou = false;
    while (!terminou) {
        // Checked before every step, so a cancel ends the request even when libcurl makes no
        // progress call.
        if (CancelamentoPedido()) {
            cancelada_ = true;
            resultado = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int ativos = 0;
        CURLMcode mc = curl_multi_perform(multi_, &ativos);
        if (mc != CURLM_OK) {
            resultado = CURLE_FAILED_INIT;
            break;
        }
        int restantes = 0;
        // Every queued message is drained, but only our handle's DONE message ends the loop.
        while (CURLMsg *msg = curl_multi_info_read(multi_, &restantes)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                resultado = msg->data.result;
                terminou = true;
            }
        }
        if (terminou)
            break;
        // Returns early on socket activity, otherwise after at most 50 ms.
        curl_multi_poll(multi_, nullptr, 0, kEsperaMaximaMs, nullptr);
        if (processarEventos)
            processarEventos();
    }
    curl_multi_remove_handle(multi_, easy_);
    // The pointer refers to the caller's argument, which no longer exists after return, so Vigiar
    // must not see it later.
    processarEventos_ = nullptr;
    ultimoCodigo_ = resultado;
    return resultado;
}

std::string SessaoCurl::ErroTexto() const {
    if (cancelada_)
        return kTransferenciaCancelada;
    std::string texto = erro_[0] ? std::string(erro_) : std::string(curl_easy_strerror(ultimoCodigo_));
    // A refusal by the server says more than libcurl's summary of it.
    if (!ultimaResposta_.empty() && (ultimaResposta_[0] == '4' || ultimaResposta_[0] == '5') &&
        texto.find(ultimaResposta_) == std::string::npos)
        texto += " (" + ultimaResposta_ + ")";
    return texto;
}

std::string MontarUrl(const std::string &esquema, const std::string &host, int porta, const std::string &caminho) {
    // Characters that would start a user part, path, query or fragment, and control characters,
    // are refused before libcurl sees the host.
    for (unsigned char c : host)
        if (c <= ' ' || c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c == 0x7f)
            throw std::invalid_argument("nome de servidor inválido: \"" + host + "\"");
    if (host.empty())
        throw std::invalid_argument("nome de servidor vazio");

    CURLU *url = curl_url();
    if (!url)
        throw std::runtime_error("libcurl: sem memória");
    std::string texto;
    try {
        const std::string hostUrl =
            host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
        if (curl_url_set(url, CURLUPART_SCHEME, esquema.c_str(), 0) != CURLUE_OK ||
            curl_url_set(url, CURLUPART_HOST, hostUrl.c_str(), 0) != CURLUE_OK)
            throw std::invalid_argument("nome de servidor inválido: \"" + host + "\"");
        const std::string porto = std::to_string(porta);
        if (curl_url_set(url, CURLUPART_PORT, porto.c_str(), 0) != CURLUE_OK)
            throw std::invalid_argument("porta inválida: " + porto);
        const std::string caminhoUrl = "/" + caminho;
        // CURLU_URLENCODE percent-encodes the path, and the leading '/' keeps a relative path
        // rooted.
        if (curl_url_set(url, CURLUPART_PATH, caminhoUrl.c_str(), CURLU_URLENCODE) != CURLUE_OK)
            throw std::invalid_argument("caminho inválido: \"" + caminho + "\"");
        char *pronto = nullptr;
        if (curl_url_get(url, CURLUPART_URL, &pronto, 0) != CURLUE_OK)
            throw std::invalid_argument("endereço inválido para o servidor \"" + host + "\"");
        texto = pronto;
        curl_free(pronto);
    } catch (...) {
        curl_url_cleanup(url);
        throw;
    }
    curl_url_cleanup(url);
    return texto;
}

} // namespace tarvo::delivery
