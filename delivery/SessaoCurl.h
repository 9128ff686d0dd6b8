#pragma once
// One libcurl conversation with a server: an easy handle driven through its own multi handle, so that the
// caller's "process pending events" runs between network waits and the window stays responsive, and so that
// the connection stays open from one request to the next (FTP: name listing, then upload) until the session
// ends. Ending the session closes the connection, sending QUIT when it is still up.
//
// Every request is bounded: a total time made of a floor plus what the request moves at a minimum speed, a stall
// limit (too few bytes per second for too long), and the server's reply lines kept up to a cap. A cancel check,
// asked between network waits (at least every 50 ms), ends the request at once.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo::delivery {

struct LimitesRede {
    std::chrono::milliseconds tempoMinimo{120000}; // every request may take this long, whatever it moves
    int64_t velocidadeMinima = 32 * 1024;          // bytes per second the total time allows for what it moves
    long velocidadeBaixa = 256;                    // a transfer slower than this many bytes per second ...
    long tempoVelocidadeBaixa = 60;                // ... for this many seconds is given up
    size_t maximoRespostas = 64 * 1024;            // reply lines kept of one request (the rest is dropped)
};

// True when the work in progress is to stop (the run's "Cancelar", the end of the program).
using Cancelamento = std::function<bool()>;

class SessaoCurl {
public:
    explicit SessaoCurl(Cancelamento cancelado = {}, LimitesRede limites = {});
    ~SessaoCurl();
    SessaoCurl(const SessaoCurl &) = delete;
    SessaoCurl &operator=(const SessaoCurl &) = delete;

    // The easy handle to set up before each request (options stay set from one request to the next).
    CURL *Handle() const { return easy_; }

    // Verified TLS: the server's certificate and name are checked against the system's CA bundle, or against
    // the file named by TARVO_CA_FILE when that is set (private CAs, and the tests' own certificates).
    void ConfigurarTls();

    // Sets the total time of the next requests for one that moves `bytes` (sent and received): the floor plus
    // `bytes` at the minimum speed.
    void LimitarTempo(int64_t bytes);

    // Runs the request as set up; `processarEventos` is called between waits (at least every 50 ms), and so is
    // the cancel check, whose "stop" ends the request with CURLE_ABORTED_BY_CALLBACK (Cancelada() then tells).
    // Returns CURLE_OK or the failure, whose text ErroTexto() gives.
    CURLcode Executar(const std::function<void()> &processarEventos);
    // Called with the bytes sent so far of the request in progress (libcurl's progress); empty: none.
    void DefinirProgressoEnvio(std::function<void(int64_t enviados)> progresso) { progresso_ = std::move(progresso); }

    // The last request ended because the cancel check said so.
    bool Cancelada() const { return cancelada_; }
    // Whether the cancel check says "stop" now.
    bool CancelamentoPedido() const { return cancelado_ && cancelado_(); }
    // The failure text of the last request: libcurl's own words, with the server's last reply when that was
    // a refusal. Never holds a password.
    std::string ErroTexto() const;

    // Every reply line the server sent during the last request (without line ends).
    const std::string &RespostasServidor() const { return respostas_; }

    // Closes the connection now (QUIT when it is still up).
    void Fechar();

private:
    static int Depurar(CURL *, curl_infotype tipo, char *dados, size_t tamanho, void *eu);
    // libcurl's progress callback, also called while libcurl waits inside a step (an FTP transfer's final
    // reply): pending events are handled there too (at most every 50 ms; that is where a cancel request comes
    // in), and the cancel check ends the request.
    static int Vigiar(void *eu, curl_off_t, curl_off_t, curl_off_t, curl_off_t enviados);

    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    char erro_[CURL_ERROR_SIZE] = {};
    Cancelamento cancelado_;
    LimitesRede limites_;
    std::function<void(int64_t)> progresso_;
    const std::function<void()> *processarEventos_ = nullptr; // of the request in progress
    std::chrono::steady_clock::time_point ultimosEventos_{};
    bool cancelada_ = false;
    CURLcode ultimoCodigo_ = CURLE_OK;
    std::string ultimaResposta_;
    std::string respostas_;
};

// Builds "scheme://host:port/path" with the host checked (no user, path or query smuggled in through it) and
// the path percent-encoded segment by segment ('/' stays a separator). Throws std::invalid_argument for a host
// that is not a plain host name or address.
std::string MontarUrl(const std::string &esquema, const std::string &host, int porta, const std::string &caminho);

} // namespace tarvo::delivery

namespace tarvo::delivery {
// The failure text of a request the cancel check ended.
inline constexpr const char *kTransferenciaCancelada = "transferência cancelada";
} // namespace tarvo::delivery
