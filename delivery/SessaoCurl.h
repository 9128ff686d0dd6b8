#pragma once
// One libcurl conversation with a server: an easy handle driven through its own multi handle, so that the
// caller's "process pending events" runs between network waits and the window stays responsive, and so that
// the connection stays open from one request to the next (FTP: name listing, then upload) until the session
// ends. Ending the session closes the connection, sending QUIT when it is still up.
#include <curl/curl.h>

#include <functional>
#include <string>

namespace tarvo::delivery {

class SessaoCurl {
public:
    SessaoCurl();
    ~SessaoCurl();
    SessaoCurl(const SessaoCurl &) = delete;
    SessaoCurl &operator=(const SessaoCurl &) = delete;

    // The easy handle to set up before each request (options stay set from one request to the next).
    CURL *Handle() const { return easy_; }

    // Verified TLS: the server's certificate and name are checked against the system's CA bundle, or against
    // the file named by TARVO_CA_FILE when that is set (private CAs, and the tests' own certificates).
    void ConfigurarTls();

    // Runs the request as set up; `processarEventos` is called between waits (at least every 50 ms).
    // Returns CURLE_OK or the failure, whose text ErroTexto() gives.
    CURLcode Executar(const std::function<void()> &processarEventos);
    // The failure text of the last request: libcurl's own words, with the server's last reply when that was
    // a refusal. Never holds a password.
    std::string ErroTexto() const;

    // Every reply line the server sent during the last request (without line ends).
    const std::string &RespostasServidor() const { return respostas_; }

    // Closes the connection now (QUIT when it is still up).
    void Fechar();

private:
    static int Depurar(CURL *, curl_infotype tipo, char *dados, size_t tamanho, void *eu);

    CURL *easy_ = nullptr;
    CURLM *multi_ = nullptr;
    char erro_[CURL_ERROR_SIZE] = {};
    CURLcode ultimoCodigo_ = CURLE_OK;
    std::string ultimaResposta_;
    std::string respostas_;
};

// Builds "scheme://host:port/path" with the host checked (no user, path or query smuggled in through it) and
// the path percent-encoded segment by segment ('/' stays a separator). Throws std::invalid_argument for a host
// that is not a plain host name or address.
std::string MontarUrl(const std::string &esquema, const std::string &host, int porta, const std::string &caminho);

} // namespace tarvo::delivery
