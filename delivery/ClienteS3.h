#pragma once
// The S3 requests of an off-site copy, on libcurl: SigV4 signing by libcurl (CURLOPT_AWS_SIGV4), path-style
// addresses (endpoint/bucket/key), the payload hash header the servers require ("UNSIGNED-PAYLOAD": the body's
// integrity is checked through Content-MD5 instead), HTTPS with verified certificates (TARVO_CA_FILE names a
// private CA, as for e-mail and FTP).
//
// Uploads stream from the file and never hold it in memory: the MD5 of each body is computed in a first read of
// its range, then the range is read again while it is sent (the next part's first read runs beside the sending of
// the current one). Files above the multipart threshold go up in parts; an incomplete multipart upload is aborted
// when a part or the completion fails. After the upload the object's size on the server is compared with the
// file's.
//
// Every request is tried again after connection errors and 5xx answers, a bounded number of times, waiting
// longer each time (the window keeps handling its events meanwhile). Other answers fail at once.
//
// Nothing the server sends is trusted to end: every request has a total time scaled to its body (SessaoCurl),
// an answer body or header block beyond its cap fails the request, a listing stops after a bounded number of
// pages and objects or when the server repeats a continuation token, and the cancel check stops the request,
// the waits between tries and the listing. The request path is sent as written (no "." or ".." resolved by the
// client), and a bucket, prefix or key that would need such resolving is refused before any request.
#include "delivery/ConfiguracaoDestino.h"
#include "delivery/SessaoCurl.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::delivery {

// A failed request: the server's answer (HTTP status, its error code and message) or, with status 0, the
// connection's failure in libcurl's words. what() is the text the log shows.
class ErroS3 : public std::runtime_error {
public:
    ErroS3(long status, std::string codigo, std::string mensagem);
    long status;        // 0: no answer
    std::string codigo; // "SignatureDoesNotMatch", "NoSuchBucket", ... ("" when the server sent none)
    std::string mensagem;
};

struct OpcoesS3 {
    int64_t limiarMultipart = int64_t{64} << 20;   // files larger than this go up in parts
    int64_t tamanhoParte = int64_t{64} << 20;      // grown when the file would need more than 10,000 parts
    int tentativas = 4;                            // tries of one request, the first included
    std::chrono::milliseconds esperaInicial{1000}; // doubled before each further try
    LimitesRede limites;                           // total time, stall limit
    size_t maximoCorpoResposta = 64 * 1024;        // an answer body (error documents, upload ids)
    size_t maximoCorpoListagem = 8 << 20;          // one listing page
    size_t maximoCabecalhos = 64 * 1024;           // the header block of one answer
    int maximoPaginasListagem = 1000;
    size_t maximoObjetosListagem = 200000;
};

class ClienteS3 {
public:
    struct Objeto {
        std::string chave;
        int64_t tamanho = 0;
        // What tells this version of the object from another under the same key, as the listing gives them:
        // empty when the server gave none, or one longer than kMaximoVersao.
        std::string etag;
        std::string modificado; // LastModified, as written by the server
    };
    static constexpr size_t kMaximoVersao = 256;
    // (bytes sent of the whole file, the file's size); bytes may go back when a part is sent again.
    using Progresso = std::function<void(int64_t enviados, int64_t total)>;

    // Throws ErroS3 for an endpoint that is not an http or https URL or holds credentials, and for a bucket that
    // the rules of store/RegrasDestino.h refuse. `cancelado` is asked between network waits.
    ClienteS3(ConfiguracaoDestino destino, std::function<void()> processarEventos, OpcoesS3 opcoes = {},
              Cancelamento cancelado = {});
    ~ClienteS3();
    ClienteS3(const ClienteS3 &) = delete;
    ClienteS3 &operator=(const ClienteS3 &) = delete;

    // Called before each further try of a request, with the failure and the wait in milliseconds.
    void AoRepetir(std::function<void(const std::string &erro, long esperaMs)> aviso) { aoRepetir_ = std::move(aviso); }

    // Every object of the bucket whose key starts with `prefixo` (all pages of the listing, within the bounds of
    // the options).
    std::vector<Objeto> Listar(const std::string &prefixo, int maximoPorPagina = 1000);
    // Uploads `arquivo` as `chave`, then checks the object's size. Returns the size sent.
    int64_t Enviar(const std::string &arquivo, const std::string &chave, const Progresso &progresso = {});
    // The object's size (HEAD).
    int64_t Tamanho(const std::string &chave);
    // The bytes [inicio, inicio + tamanho) of the object, fewer only where the object ends (a ranged GET; never
    // more than kMaximoTrecho at once). The answer is believed only as 206 with a Content-Range that names
    // exactly the range asked (cut at the object's end) and a body of exactly that size; anything else (a
    // whole object, another range, a short body) fails with ErroS3. `total` receives the object's size as the
    // Content-Range gives it.
    static constexpr size_t kMaximoTrecho = size_t(64) << 20;
    std::string LerTrecho(const std::string &chave, uint64_t inicio, size_t tamanho, uint64_t *total = nullptr);
    void Excluir(const std::string &chave);

    // The part size used for a file of `tamanho` bytes.
    int64_t TamanhoParte(int64_t tamanho) const;

private:
    struct Requisicao;
    struct Resposta;
    Resposta Executar(Requisicao &req);
    Resposta ExecutarUmaVez(Requisicao &req);
    void Esperar(std::chrono::milliseconds espera);
    bool Cancelado() const;
    std::string Url(const std::string &chave, const std::string &consulta) const;
    int64_t EnviarInteiro(int fd, int64_t tamanho, const std::string &chave, const Progresso &progresso);
    int64_t EnviarEmPartes(int fd, int64_t tamanho, const std::string &chave, const Progresso &progresso);

    ConfiguracaoDestino destino_;
    std::string base_; // endpoint without its trailing slash
    std::function<void()> processarEventos_;
    OpcoesS3 opcoes_;
    std::function<void(const std::string &, long)> aoRepetir_;
    Cancelamento cancelado_;
    struct Conexao;
    std::unique_ptr<Conexao> conexao_;
};

// The answer of "Testar conexão": the bucket listed (or the failure), as a text for the user.
struct ResultadoTesteS3 {
    bool ok = false;
    std::string texto;
};
ResultadoTesteS3 TestarConexaoS3(const ConfiguracaoDestino &destino, std::function<void()> processarEventos = {},
                                 OpcoesS3 opcoes = {}, Cancelamento cancelado = {});

} // namespace tarvo::delivery
