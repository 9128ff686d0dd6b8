/*
 * Talks to an S3-compatible server over libcurl and leaves the request signing to libcurl's AWS
 * SigV4 support. Each public operation builds a Requisicao and goes through Executar, which
 * retries 5xx answers and transient network failures with doubling waits. Executar calls
 * ExecutarUmaVez, which resets the shared libcurl handle, sends one request and keeps the answer,
 * within caps, in a Resposta. Enviar sends a file in one PUT or, above limiarMultipart, as a
 * multipart upload whose part MD5s are computed on another thread, then compares the stored size
 * with a HEAD. A request that fails on the network replaces the connection, and a failed multipart
 * upload is aborted, even after a cancel.
 */
#include "delivery/ClienteS3.h"

#include "delivery/SessaoCurl.h"
#include "store/RegrasDestino.h"

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tarvo::delivery {
namespace {

constexpr int64_t kMinimoParte = int64_t{5} << 20; // the servers refuse smaller parts (the last one excepted)
// The most parts of one upload; TamanhoParte stays within it.
constexpr int64_t kMaximoPartes = 10000;
// Block size of the MD5 reads.
constexpr size_t kBlocoLeitura = size_t{1} << 20;
// Cap on the time of a request sent after a cancel.
constexpr std::chrono::milliseconds kTempoAposCancelamento{5000};

// AWS's URI encoding: unreserved characters as they are, every other byte as %XX; '/' kept in object keys.
std::string Codificar(const std::string &texto, bool manterBarra) {
    // Example: with manterBarra, "a b/c" becomes "a%20b/c"; without it, the '/' becomes "%2F".
    // Each byte of a multibyte character becomes its own %XX.
    static const char *hex = "0123456789ABCDEF";
    std::string saida;
    for (unsigned char c : texto) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || (manterBarra && c == '/')) {
            saida += static_cast<char>(c);
        } else {
            saida += '%';
            saida += hex[c >> 4];
            saida += hex[c & 15];
        }
    }
    return saida;
}

std::string Minusculas(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Aparar(const std::string &s) {
    // An all-blank text gives an empty string.
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Failures worth another attempt: the connection could not be made, broke or timed out. Any other
// code, such as a write callback's refusal, fails at once.
bool Transitorio(CURLcode codigo) {
    switch (codigo) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

// What the server says goes to the log: cut to a line's length, control characters shown as '?'.
std::string TextoDoServidor(std::string texto, size_t maximo) {
    // The "..." is added after the cut, so the result can run three characters over maximo.
    if (texto.size() > maximo)
        texto = texto.substr(0, maximo) + "...";
    for (char &c : texto)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return texto;
}

std::string TextoErro(long status, const std::string &codigo, const std::string &mensagem) {
    // Status 0 marks an error without an HTTP answer, so the message stands alone. Example: 403,
    // "AccessDenied" and "Access Denied" give "o servidor respondeu 403 AccessDenied: Access
    // Denied".
    if (status == 0)
        return mensagem;
    std::string texto = "o servidor respondeu " + std::to_string(status);
    if (!codigo.empty())
        texto += " " + codigo;
    if (!mensagem.empty())
        texto += ": " + mensagem;
    return texto;
}

// The MD5 of a range of the file, read in blocks, as Content-MD5 wants it (Base64).
std::string Md5DoIntervalo(int fd, int64_t inicio, int64_t tamanho) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        throw ErroS3(0, {}, "não foi possível calcular o MD5 do arquivo");
    std::vector<unsigned char> bloco(kBlocoLeitura);
    int64_t lido = 0;
    while (lido < tamanho) {
        const size_t quero = static_cast<size_t>(std::min<int64_t>(tamanho - lido, static_cast<int64_t>(bloco.size())));
        // pread leaves the file offset alone, so this can run on another thread while LerIntervalo
        // reads another part of the same descriptor.
        const ssize_t n = ::pread(fd, bloco.data(), quero, inicio + lido);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes before the range is done means the file is now shorter than expected.
        if (n <= 0)
            throw ErroS3(0, {},
                         std::string("erro ao ler o arquivo: ") + (n < 0 ? std::strerror(errno) : "fim inesperado"));
        EVP_DigestUpdate(ctx.get(), bloco.data(), static_cast<size_t>(n));
        lido += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int tamanhoMd = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &tamanhoMd);
    // An MD5 is 16 bytes, 24 characters in Base64, well inside this buffer. EVP_EncodeBlock adds
    // no line breaks.
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, md, static_cast<int>(tamanhoMd));
    return std::string(reinterpret_cast<char *>(b64), static_cast<size_t>(n));
}

// Returns an empty string when the body is not XML or lacks the element; callers treat that as
// "not present".
std::string TextoXml(const std::string &corpo, const char *raiz, const char *campo) {
    pugi::xml_document doc;
    if (!doc.load_buffer(corpo.data(), corpo.size()))
        return {};
    return doc.child(raiz).child(campo).text().as_string();
}

// A request that got no answer: libcurl's code and words.
struct FalhaConexao {
    CURLcode codigo;
    std::string texto;
};

} // namespace

// what() is the composed text, and the three parts stay available on their own.
ErroS3::ErroS3(long s, std::string c, std::string m)
    : std::runtime_error(TextoErro(s, c, m)), status(s), codigo(std::move(c)), mensagem(std::move(m)) {}

// The libcurl session reused from one request to the next. It is replaced after a network failure
// and around a request sent after a cancel.
struct ClienteS3::Conexao {
    Conexao(Cancelamento cancelado, LimitesRede limites) : sessao(std::move(cancelado), limites) {}
    SessaoCurl sessao;
};

struct ClienteS3::Requisicao {
    std::string metodo = "GET"; // GET, HEAD, PUT, POST, DELETE
    std::string chave;          // empty: the bucket itself
    std::string consulta;       // already in canonical form (sorted names, each with '=', values encoded)
    std::vector<std::string> cabecalhos;
    std::string corpo; // POST body
    int fd = -1;       // PUT: the body is this range of the file
    int64_t inicio = 0, tamanho = 0;
    std::function<void(int64_t enviados)> progresso; // bytes of this body sent so far
    // The abort sets it false, which allows a single attempt.
    bool repetir = true;
    bool listagem = false;    // the answer is a listing page (a larger cap)
    size_t maximoCorpoOk = 0; // the cap of a successful answer's body when not the default
    // Sent even after a cancel, within a few seconds (the abort of an incomplete multipart upload).
    bool aposCancelamento = false;
};

struct ClienteS3::Resposta {
    long status = 0;
    std::string corpo;
    std::map<std::string, std::string> cabecalhos; // names in lower case

    bool Ok() const { return status >= 200 && status < 300; }
    // The server's refusal as an error (its XML error document, when it sent one).
    ErroS3 Erro() const {
        return ErroS3(status, TextoDoServidor(TextoXml(corpo, "Error", "Code"), 100),
                      TextoDoServidor(TextoXml(corpo, "Error", "Message"), 500));
    }
};

namespace {

// The file range a PUT sends. posicao counts from inicio, so VoltarIntervalo can rewind to any
// point of the range.
struct Leitura {
    int fd;
    int64_t inicio, tamanho, posicao;
};

// libcurl's read callback. It returns 0 once the whole range has gone out; otherwise it reads at
// most what is left of the range, so a part never reads into the next one.
size_t LerIntervalo(char *destino, size_t tamanho, size_t n, void *dados) {
    auto *l = static_cast<Leitura *>(dados);
    const int64_t resta = l->tamanho - l->posicao;
    if (resta <= 0)
        return 0;
    const size_t quero = static_cast<size_t>(std::min<int64_t>(resta, static_cast<int64_t>(tamanho * n)));
    for (;;) {
        const ssize_t lidos = ::pread(l->fd, destino, quero, l->inicio + l->posicao);
        if (lidos < 0 && errno == EINTR)
            continue;
        if (lidos <= 0)
            return CURL_READFUNC_ABORT; // the file shrank or cannot be read: the request fails
        l->posicao += lidos;
        return static_cast<size_t>(lidos);
    }
}

// libcurl seeks here when it must send the body again. Only absolute positions inside the range
// are accepted.
int VoltarIntervalo(void *dados, curl_off_t deslocamento, int origem) {
    auto *l = static_cast<Leitura *>(dados);
    if (origem != SEEK_SET || deslocamento < 0 || deslocamento > l->tamanho)
        return CURL_SEEKFUNC_FAIL;
    l->posicao = deslocamento;
    return CURL_SEEKFUNC_OK;
}

// An answer held in memory, up to its caps: going over one fails the request (the write returns short).
struct Recepcao {
    // Lets the body callback read the status code of the answer being received.
    CURL *handle;
    std::string *corpo;
    std::map<std::string, std::string> *cabecalhos;
    size_t maximoCorpoOk, maximoCorpo, maximoCabecalhos;
    size_t bytesCabecalhos = 0;
    bool excedeu = false;
    size_t limiteExcedido = 0;
};

// libcurl's write callback. Returning 0 makes the request fail with a write error, and excedeu and
// limiteExcedido let ExecutarUmaVez say why.
size_t GuardarCorpo(char *dados, size_t tamanho, size_t n, void *estado) {
    auto *r = static_cast<Recepcao *>(estado);
    // A success may be a listing page; a refusal is an error document, held to the small cap.
    long status = 0;
    curl_easy_getinfo(r->handle, CURLINFO_RESPONSE_CODE, &status);
    const size_t maximo = status >= 200 && status < 300 ? r->maximoCorpoOk : r->maximoCorpo;
    // The whole chunk is refused, not cut. With a 1024-byte cap, 1000 bytes held and a 100-byte
    // chunk, the request fails.
    if (r->corpo->size() + tamanho * n > maximo) {
        r->excedeu = true;
        r->limiteExcedido = maximo;
        return 0;
    }
    r->corpo->append(dados, tamanho * n);
    return tamanho * n;
}

size_t GuardarCabecalho(char *dados, size_t tamanho, size_t n, void *estado) {
    auto *r = static_cast<Recepcao *>(estado);
    // Counted across every answer of the request, interim ones included, so the headers of a "100
    // Continue" use up the same cap.
    r->bytesCabecalhos += tamanho * n;
    if (r->bytesCabecalhos > r->maximoCabecalhos) {
        r->excedeu = true;
        r->limiteExcedido = r->maximoCabecalhos;
        return 0;
    }
    auto &cabecalhos = *r->cabecalhos;
    const std::string linha(dados, tamanho * n);
    if (linha.rfind("HTTP/", 0) == 0) {
        cabecalhos.clear(); // a new answer (after "100 Continue")
    } else if (const size_t p = linha.find(':'); p != std::string::npos) {
        // Names are lower-cased and values trimmed. A repeated name keeps its last value. The
        // blank line that ends the headers has no ':' and is skipped.
        cabecalhos[Minusculas(Aparar(linha.substr(0, p)))] = Aparar(linha.substr(p + 1));
    }
    return tamanho * n;
}

// The file opened for reading, closed on every way out.
struct ArquivoAberto {
    // O_CLOEXEC keeps the descriptor out of any process this program starts.
    explicit ArquivoAberto(const std::string &caminho) : fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd < 0)
            throw ErroS3(0, {}, "não foi possível abrir o arquivo \"" + caminho + "\": " + std::strerror(errno));
    }
    ~ArquivoAberto() { ::close(fd); }
    // Not copyable, so the descriptor is closed exactly once.
    ArquivoAberto(const ArquivoAberto &) = delete;
    ArquivoAberto &operator=(const ArquivoAberto &) = delete;
    int fd;
};

} // namespace

ClienteS3::ClienteS3(ConfiguracaoDestino destino, std::function<void()> processarEventos, OpcoesS3 opcoes,
                     Cancelamento cancelado)
    : destino_(std::move(destino)), processarEventos_(std::move(processarEventos)), opcoes_(opcoes),
      cancelado_(std::move(cancelado)) {
    const std::string endpoint = Minusculas(destino_.endpoint);
    if (endpoint.rfind("http://", 0) != 0 && endpoint.rfind("https://", 0) != 0)
        throw ErroS3(0, {},
                     "endereço do destino inválido (use http:// ou https://): \"" +
                         store::EnderecoSemCredenciais(destino_.endpoint) + "\"");
    if (destino_.bucket.empty())
        throw ErroS3(0, {}, "o destino não tem bucket");
    if (const std::string motivo = store::MotivoDestinoInvalido(destino_.endpoint, destino_.bucket, destino_.prefixo);
        !motivo.empty())
        throw ErroS3(0, {}, "destino recusado: " + motivo);
    base_ = destino_.endpoint;
    while (!base_.empty() && base_.back() == '/')
        base_.pop_back();
    conexao_ = std::make_unique<Conexao>(cancelado_, opcoes_.limites);
}

ClienteS3::~ClienteS3() = default;

// Path-style addressing, with the bucket as the first path segment. Example: bucket "b" and key "x
// y/z" give base_ + "/b/x%20y/z".
std::string ClienteS3::Url(const std::string &chave, const std::string &consulta) const {
    std::string url = base_ + "/" + Codificar(destino_.bucket, false);
    if (!chave.empty())
        url += "/" + Codificar(chave, true);
    if (!consulta.empty())
        url += "?" + consulta;
    return url;
}

ClienteS3::Resposta ClienteS3::ExecutarUmaVez(Requisicao &req) {
    // The key is checked on every attempt, before anything is sent.
    if (!req.chave.empty()) {
        // The key is sent as written: a segment that a server would resolve puts the object elsewhere.
        if (const std::string motivo = store::MotivoPrefixoInvalido(req.chave);
            !motivo.empty() || req.chave.front() == '/' || req.chave.back() == '/')
            throw ErroS3(0, {}, "chave recusada: \"" + TextoDoServidor(req.chave, 300) + "\"");
    }
    // After a cancel, a request that must still go out gets a connection of its own that ignores the cancel,
    // with a few seconds at most.
    const bool aposCancelamento = req.aposCancelamento && Cancelado();
    if (aposCancelamento) {
        LimitesRede curto = opcoes_.limites;
        // Caps the wait of the request that must still go out, so it cannot hold up the cancel for
        // long.
        curto.tempoMinimo = std::min(curto.tempoMinimo, kTempoAposCancelamento);
        curto.velocidadeMinima = std::numeric_limits<int64_t>::max();
        conexao_ = std::make_unique<Conexao>(Cancelamento{}, curto);
    }
    SessaoCurl &s = conexao_->sessao;
    CURL *h = s.Handle();
    Resposta r;

    // Every option a request uses is set again here: the handle keeps them from the previous request.
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    const std::string url = Url(req.chave, req.consulta);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // PATH_AS_IS stops libcurl from resolving dot segments, so the path sent is the one Url built.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    // The time allowed grows with the bytes moved: the file range of a PUT, the awaited range of a
    // read, or the POST body.
    s.LimitarTempo(req.tamanho + static_cast<int64_t>(req.corpo.size()));
#if CURL_AT_LEAST_VERSION(7, 85, 0)
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
    s.ConfigurarTls();
    // libcurl signs with SigV4 for this provider, region and service. It takes the access key as
    // the user name and the secret key as the password.
    const std::string assinatura = "aws:amz:" + destino_.RegiaoEfetiva() + ":s3";
    curl_easy_setopt(h, CURLOPT_AWS_SIGV4, assinatura.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, destino_.chaveAcesso.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, destino_.chaveSecreta.c_str());

    struct curl_slist *lista = nullptr;
    auto cabecalhos = req.cabecalhos;
    // Leaves the body out of the signature; the uploads' Content-MD5 lets the server check the
    // body instead. The header goes on a copy, so retries of the same Requisicao do not repeat it.
    cabecalhos.push_back("x-amz-content-sha256: UNSIGNED-PAYLOAD");
    for (const std::string &c : cabecalhos)
        lista = curl_slist_append(lista, c.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista);

    // Lives in this stack frame, and libcurl reads through it only during Executar below.
    Leitura leitura{req.fd, req.inicio, req.tamanho, 0};
    if (req.metodo == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (req.metodo == "PUT") {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &LerIntervalo);
        curl_easy_setopt(h, CURLOPT_READDATA, &leitura);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &VoltarIntervalo);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &leitura);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.tamanho));
        // A 1 MiB upload buffer, so each call of the read callback can ask for up to 1 MiB.
        curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
    } else if (req.metodo == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.corpo.size()));
        // POSTFIELDS points into req.corpo without copying it, so req must outlive the request.
        // The pointer is cleared afterwards.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.corpo.c_str());
    } else if (req.metodo != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.metodo.c_str());
    }
    // Cap of a 2xx body: the request's own, else the listing cap, else the default. Error bodies
    // always get maximoCorpoResposta.
    Recepcao recepcao{h,
                      &r.corpo,
                      &r.cabecalhos,
                      req.maximoCorpoOk ? req.maximoCorpoOk
                      : req.listagem    ? opcoes_.maximoCorpoListagem
                                        : opcoes_.maximoCorpoResposta,
                      opcoes_.maximoCorpoResposta,
                      opcoes_.maximoCabecalhos};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &GuardarCorpo);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &recepcao);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &GuardarCabecalho);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &recepcao);
    s.DefinirProgressoEnvio(req.progresso);

    const CURLcode codigo = s.Executar(processarEventos_);
    s.DefinirProgressoEnvio({});
    // The header list and the POST body are unhooked before the list is freed, so the next request
    // never finds the handle pointing at freed memory.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(lista);
    if (codigo != CURLE_OK) {
        std::string texto = s.ErroTexto();
        // A cap breach also arrives here as a libcurl write error, and its own text replaces
        // libcurl's. Example: a cap of 1000 reads "1000 bytes", and 65536 reads "64 kBytes".
        if (recepcao.excedeu)
            texto = "a resposta do servidor passou do limite de " +
                    (recepcao.limiteExcedido < 1024 ? std::to_string(recepcao.limiteExcedido) + " bytes"
                                                    : std::to_string(recepcao.limiteExcedido / 1024) + " kBytes");
        const bool cancelada = s.Cancelada();
        // A broken connection is not used again.
        conexao_ = std::make_unique<Conexao>(cancelado_, opcoes_.limites);
        // A cancel is thrown as ErroS3, which Executar does not catch, so it is never retried.
        if (cancelada)
            throw ErroS3(0, {}, kTransferenciaCancelada);
        throw FalhaConexao{codigo, texto};
    }
    // The connection that ignores the cancel serves this one request only.
    if (aposCancelamento)
        conexao_ = std::make_unique<Conexao>(cancelado_, opcoes_.limites);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    return r;
}

ClienteS3::Resposta ClienteS3::Executar(Requisicao &req) {
    // Example: tentativas 3 and esperaInicial 500 ms allow three attempts, with waits of 500 and
    // 1000 ms between them. Only 5xx answers and the codes of Transitorio are retried. A 4xx
    // answer is returned at once, and the last 5xx answer is returned for the caller to throw.
    const int tentativas = req.repetir ? std::max(opcoes_.tentativas, 1) : 1;
    std::chrono::milliseconds espera = opcoes_.esperaInicial;
    for (int tentativa = 1;; ++tentativa) {
        std::string falha;
        try {
            Resposta r = ExecutarUmaVez(req);
            if (r.status < 500 || tentativa >= tentativas)
                return r;
            falha = r.Erro().what();
        } catch (const FalhaConexao &erro) {
            if (!Transitorio(erro.codigo) || tentativa >= tentativas)
                throw ErroS3(0, {}, erro.texto);
            falha = erro.texto;
        }
        // Checked before waiting, so a cancel stops the retries.
        if (Cancelado())
            throw ErroS3(0, {}, kTransferenciaCancelada);
        // aoRepetir_ receives the reason and the wait in milliseconds.
        if (aoRepetir_)
            aoRepetir_(falha, static_cast<long>(espera.count()));
        Esperar(espera);
        espera *= 2;
    }
}

bool ClienteS3::Cancelado() const {
    return cancelado_ && cancelado_();
}

// Sleeps in slices of at most 50 ms, checking for a cancel and handling events between them, so a
// cancel ends the wait within about 50 ms.
void ClienteS3::Esperar(std::chrono::milliseconds espera) {
    const auto fim = std::chrono::steady_clock::now() + espera;
    while (std::chrono::steady_clock::now() < fim) {
        if (Cancelado())
            throw ErroS3(0, {}, kTransferenciaCancelada);
        if (processarEventos_)
            processarEventos_();
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), fim - std::chrono::steady_clock::now()));
    }
}

// Follows continuation tokens until the server says the listing is complete. It stops with an
// error after maximoPaginasListagem pages or maximoObjetosListagem objects.
std::vector<ClienteS3::Objeto> ClienteS3::Listar(const std::string &prefixo, int maximoPorPagina) {
    std::vector<Objeto> objetos;
    std::string continuacao;
    std::set<std::string> tokensVistos;
    for (int pagina = 1;; ++pagina) {
        if (pagina > opcoes_.maximoPaginasListagem)
            throw ErroS3(0, {},
                         "a listagem do servidor não terminou após " + std::to_string(opcoes_.maximoPaginasListagem) +
                             " páginas");
        Requisicao req;
        req.listagem = true;
        // Names in sorted order, as the signature's canonical query wants them.
        if (!continuacao.empty())
            req.consulta = "continuation-token=" + Codificar(continuacao, false) + "&";
        req.consulta +=
            "list-type=2&max-keys=" + std::to_string(maximoPorPagina) + "&prefix=" + Codificar(prefixo, false);
        Resposta r = Executar(req);
        if (!r.Ok())
            throw r.Erro();
        pugi::xml_document doc;
        if (!doc.load_buffer(r.corpo.data(), r.corpo.size()))
            throw ErroS3(r.status, {}, "resposta da listagem ilegível");
        const pugi::xml_node raiz = doc.child("ListBucketResult");
        for (pugi::xml_node c : raiz.children("Contents")) {
            if (objetos.size() >= opcoes_.maximoObjetosListagem)
                throw ErroS3(0, {},
                             "a listagem do servidor passou de " + std::to_string(opcoes_.maximoObjetosListagem) +
                                 " objetos");
            // An ETag or LastModified longer than kMaximoVersao is stored empty rather than cut.
            const auto curto = [](pugi::xml_node campo) {
                const std::string texto = campo.text().as_string();
                return texto.size() <= kMaximoVersao ? texto : std::string();
            };
            // A missing Size gives 0, the default of as_llong.
            objetos.push_back({c.child("Key").text().as_string(), c.child("Size").text().as_llong(),
                               curto(c.child("ETag")), curto(c.child("LastModified"))});
        }
        continuacao = raiz.child("NextContinuationToken").text().as_string();
        // Either signal ends the listing, so a truncated page without a token ends it too.
        if (!raiz.child("IsTruncated").text().as_bool() || continuacao.empty())
            return objetos;
        // A server that hands out a token it gave before would list the same pages for ever.
        if (!tokensVistos.insert(continuacao).second)
            throw ErroS3(0, {}, "a listagem do servidor repetiu um marcador de continuação");
    }
}

namespace {

// "bytes FIRST-LAST/TOTAL" in digits only; false for anything else.
bool LerContentRange(const std::string &texto, uint64_t &primeiro, uint64_t &ultimo, uint64_t &total) {
    const std::string prefixo = "bytes ";
    if (texto.rfind(prefixo, 0) != 0)
        return false;
    const size_t traco = texto.find('-', prefixo.size());
    const size_t barra = texto.find('/', prefixo.size());
    if (traco == std::string::npos || barra == std::string::npos || traco > barra)
        return false;
    // Takes at most 18 digits, so stoull cannot overflow. Example: "bytes 0-99/1000" gives 0, 99
    // and 1000, while "bytes 5-4/10" fails the order check.
    auto numero = [&](size_t de, size_t ate, uint64_t &valor) {
        const std::string digitos = texto.substr(de, ate - de);
        if (digitos.empty() || digitos.size() > 18 || digitos.find_first_not_of("0123456789") != std::string::npos)
            return false;
        valor = std::stoull(digitos);
        return true;
    };
    return numero(prefixo.size(), traco, primeiro) && numero(traco + 1, barra, ultimo) &&
           numero(barra + 1, texto.size(), total) && primeiro <= ultimo && ultimo < total;
}

} // namespace

// Reads tamanho bytes from inicio with a Range request, and can report the object's full size
// through total.
std::string ClienteS3::LerTrecho(const std::string &chave, uint64_t inicio, size_t tamanho, uint64_t *total) {
    if (tamanho == 0 || tamanho > kMaximoTrecho || inicio > (uint64_t(1) << 62))
        throw ErroS3(0, {}, "trecho inválido pedido ao servidor");
    Requisicao req;
    req.chave = chave;
    // The range is inclusive: inicio 100 and tamanho 50 ask for "bytes=100-149".
    req.cabecalhos.push_back("Range: bytes=" + std::to_string(inicio) + "-" + std::to_string(inicio + tamanho - 1));
    // A body longer than the range asked for fails the request while it arrives.
    req.maximoCorpoOk = tamanho;
    req.tamanho = static_cast<int64_t>(tamanho); // the time allowed grows with the bytes awaited
    Resposta r = Executar(req);
    if (!r.Ok())
        throw r.Erro();
    const auto it = r.cabecalhos.find("content-range");
    uint64_t primeiro = 0, ultimo = 0, tamanhoObjeto = 0;
    // Only a 206 with a well-formed Content-Range is accepted, so a 200 carrying the whole object
    // is refused.
    if (r.status != 206 || it == r.cabecalhos.end() || !LerContentRange(it->second, primeiro, ultimo, tamanhoObjeto))
        throw ErroS3(r.status, {},
                     "o servidor não respondeu com o trecho pedido (Content-Range: \"" +
                         TextoDoServidor(it == r.cabecalhos.end() ? std::string() : it->second, 80) + "\")");
    // The server may stop at the object's end. Asking for 50 bytes at 100 of a 120-byte object
    // expects the last byte at 119 and a 20-byte body.
    const uint64_t esperadoUltimo = std::min<uint64_t>(inicio + tamanho, tamanhoObjeto) - 1;
    if (primeiro != inicio || ultimo != esperadoUltimo || r.corpo.size() != ultimo - primeiro + 1)
        throw ErroS3(r.status, {},
                     "o servidor respondeu com outro trecho que o pedido (Content-Range: \"" +
                         TextoDoServidor(it->second, 80) + "\", " + std::to_string(r.corpo.size()) + " bytes)");
    if (total)
        *total = tamanhoObjeto;
    return std::move(r.corpo);
}

// Sends HEAD and reads the size from Content-Length.
int64_t ClienteS3::Tamanho(const std::string &chave) {
    Requisicao req;
    req.metodo = "HEAD";
    req.chave = chave;
    Resposta r = Executar(req);
    if (!r.Ok())
        throw r.Erro();
    const auto it = r.cabecalhos.find("content-length");
    if (it == r.cabecalhos.end())
        throw ErroS3(r.status, {}, "o servidor não informou o tamanho do objeto");
    const std::string &texto = it->second;
    // Digits only, at most 18, so stoll cannot overflow.
    if (texto.empty() || texto.size() > 18 || texto.find_first_not_of("0123456789") != std::string::npos)
        throw ErroS3(r.status, {}, "tamanho do objeto ilegível: \"" + TextoDoServidor(texto, 40) + "\"");
    return std::stoll(texto);
}

void ClienteS3::Excluir(const std::string &chave) {
    Requisicao req;
    req.metodo = "DELETE";
    req.chave = chave;
    Resposta r = Executar(req);
    if (!r.Ok())
        throw r.Erro();
}

// Example: 1 TiB (1099511627776 bytes) needs parts of at least 109951163 bytes to fit in 10000. A
// 64 MiB option is smaller, so the part becomes 105 MiB (110100480 bytes), rounded up to whole
// MiB.
int64_t ClienteS3::TamanhoParte(int64_t tamanho) const {
    int64_t parte = std::max(opcoes_.tamanhoParte, kMinimoParte);
    const int64_t minimo = (tamanho + kMaximoPartes - 1) / kMaximoPartes;
    if (parte < minimo)
        parte = (minimo + (int64_t{1} << 20) - 1) / (int64_t{1} << 20) * (int64_t{1} << 20);
    return parte;
}

// The size comes from the open descriptor. A file that shrinks during the upload fails the read of
// its range.
int64_t ClienteS3::Enviar(const std::string &arquivo, const std::string &chave, const Progresso &progresso) {
    ArquivoAberto aberto(arquivo);
    struct stat info {};
    if (::fstat(aberto.fd, &info) != 0)
        throw ErroS3(0, {}, "não foi possível ler o tamanho do arquivo \"" + arquivo + "\": " + std::strerror(errno));
    const int64_t tamanho = info.st_size;
    if (progresso)
        progresso(0, tamanho);
    // A file exactly at the threshold still goes in one PUT.
    if (tamanho > opcoes_.limiarMultipart)
        EnviarEmPartes(aberto.fd, tamanho, chave, progresso);
    else
        EnviarInteiro(aberto.fd, tamanho, chave, progresso);
    // The HEAD after the upload checks what the server stored against the file's size.
    const int64_t noServidor = Tamanho(chave);
    if (noServidor != tamanho)
        throw ErroS3(0, {},
                     "o objeto no servidor tem " + std::to_string(noServidor) + " bytes, o arquivo tem " +
                         std::to_string(tamanho));
    return tamanho;
}

int64_t ClienteS3::EnviarInteiro(int fd, int64_t tamanho, const std::string &chave, const Progresso &progresso) {
    Requisicao req;
    req.metodo = "PUT";
    req.chave = chave;
    req.fd = fd;
    req.tamanho = tamanho;
    // The whole file is read once for the MD5 and again by the PUT.
    req.cabecalhos = {"Content-MD5: " + Md5DoIntervalo(fd, 0, tamanho), "Content-Type: application/octet-stream"};
    if (progresso)
        req.progresso = [&](int64_t enviados) { progresso(enviados, tamanho); };
    Resposta r = Executar(req);
    if (!r.Ok())
        throw r.Erro();
    return tamanho;
}

int64_t ClienteS3::EnviarEmPartes(int fd, int64_t tamanho, const std::string &chave, const Progresso &progresso) {
    Requisicao inicio;
    inicio.metodo = "POST";
    inicio.chave = chave;
    // "uploads=" keeps the '=' that the canonical query needs for a name without a value.
    inicio.consulta = "uploads=";
    inicio.cabecalhos = {"Content-Type: application/octet-stream"};
    Resposta r = Executar(inicio);
    if (!r.Ok())
        throw r.Erro();
    // The upload id names this upload in every part, in the completion and in the abort.
    const std::string id = TextoXml(r.corpo, "InitiateMultipartUploadResult", "UploadId");
    if (id.empty())
        throw ErroS3(r.status, {}, "o servidor não informou o identificador do envio em partes");
    const std::string consultaId = "uploadId=" + Codificar(id, false);

    try {
        const int64_t parte = TamanhoParte(tamanho);
        std::vector<std::string> etags;
        // The first read of the next part (its MD5) runs beside the sending of this one, on the other core.
        auto md5 = [fd, parte, tamanho](int64_t inicioParte) {
            // std::launch::async runs it on its own thread, and an exception of Md5DoIntervalo
            // reaches whoever calls get().
            return std::async(std::launch::async, &Md5DoIntervalo, fd, inicioParte,
                              std::min(parte, tamanho - inicioParte));
        };
        // If anything throws while a future is pending, destroying the future waits for its MD5 to
        // finish before the abort below is sent.
        std::future<std::string> md5Proxima = md5(0);
        for (int64_t inicioParte = 0; inicioParte < tamanho; inicioParte += parte) {
            // Part numbers start at 1 and follow the ETags stored so far.
            const int numero = static_cast<int>(etags.size()) + 1;
            Requisicao req;
            req.metodo = "PUT";
            req.chave = chave;
            req.consulta = "partNumber=" + std::to_string(numero) + "&" + consultaId;
            req.fd = fd;
            req.inicio = inicioParte;
            req.tamanho = std::min(parte, tamanho - inicioParte);
            req.cabecalhos = {"Content-MD5: " + md5Proxima.get()};
            // The next part's MD5 starts before this part is sent; no MD5 is started after the
            // last part.
            if (inicioParte + parte < tamanho)
                md5Proxima = md5(inicioParte + parte);
            if (progresso)
                req.progresso = [&, inicioParte](int64_t enviados) { progresso(inicioParte + enviados, tamanho); };
            Resposta rp = Executar(req);
            if (!rp.Ok())
                throw rp.Erro();
            const auto etag = rp.cabecalhos.find("etag");
            if (etag == rp.cabecalhos.end())
                throw ErroS3(rp.status, {}, "o servidor não informou a ETag da parte " + std::to_string(numero));
            // ETags are kept in order, and the completion lists them with numbers 1 to n.
            etags.push_back(etag->second);
        }

        Requisicao fim;
        fim.metodo = "POST";
        fim.chave = chave;
        fim.consulta = consultaId;
        fim.cabecalhos = {"Content-Type: application/xml"};
        fim.corpo = "<CompleteMultipartUpload>";
        for (size_t i = 0; i < etags.size(); ++i)
            fim.corpo +=
                "<Part><PartNumber>" + std::to_string(i + 1) + "</PartNumber><ETag>" + etags[i] + "</ETag></Part>";
        fim.corpo += "</CompleteMultipartUpload>";
        Resposta rf = Executar(fim);
        // The completion can fail inside a 200 answer: its body is then an error document.
        if (!rf.Ok() || !TextoXml(rf.corpo, "Error", "Code").empty())
            throw rf.Erro();
    } catch (...) {
        // The parts already stored would stay on the server (and be billed) until the upload is aborted.
        try {
            // The abort gets one attempt and is sent even after a cancel, on a connection limited
            // to a few seconds. Its failure is dropped, so the original error reaches the caller.
            Requisicao abortar;
            abortar.metodo = "DELETE";
            abortar.chave = chave;
            abortar.consulta = consultaId;
            abortar.repetir = false;
            abortar.aposCancelamento = true;
            Executar(abortar);
        } catch (...) {
        }
        throw;
    }
    return tamanho;
}

// Lists the prefix once, with a single attempt, and reports the object count and total kBytes. Any
// std::exception, including a configuration refused by the constructor, becomes a failure text, so
// this never throws one.
ResultadoTesteS3 TestarConexaoS3(const ConfiguracaoDestino &destino, std::function<void()> processarEventos,
                                 OpcoesS3 opcoes, Cancelamento cancelado) {
    try {
        opcoes.tentativas = 1;
        ClienteS3 cliente(destino, std::move(processarEventos), opcoes, std::move(cancelado));
        const std::string prefixo = ChaveObjeto(destino.prefixo, "");
        const auto objetos = cliente.Listar(prefixo);
        int64_t bytes = 0;
        for (const auto &o : objetos)
            bytes += o.tamanho;
        std::string texto = "Conexão bem-sucedida com " + destino.Descricao() + ": ";
        texto += std::to_string(objetos.size()) + (objetos.size() == 1 ? " objeto" : " objetos");
        if (!prefixo.empty())
            texto += " com o prefixo \"" + prefixo + "\"";
        texto += ", " + std::to_string(bytes / 1024) + " kBytes.";
        return {true, texto};
    } catch (const std::exception &e) {
        return {false, "Falha na conexão com " + destino.Descricao() + ": " + e.what()};
    }
}

} // namespace tarvo::delivery
