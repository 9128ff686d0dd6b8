/*
 * Performs the update check's HTTP requests with libcurl. LerEndereco reads a size-bounded
 * response into memory. Baixar streams a response into a file descriptor, refusing a body without
 * a length header, one above the limit, or one longer than announced. Both build their handle
 * through NovaRequisicao with the same headers and TLS checks, and attach a Vigia whose progress
 * callback aborts on the shared interrupt flag and, for downloads, on a deadline derived from the
 * announced size. The write callbacks abort by returning 0 and leave the reason in their state
 * struct, which the caller reads after curl_easy_perform returns.
 */
#include "update/ClienteHttp.h"

#include "platform/AtomicFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace tarvo::update {

namespace {

struct LiberarCurl {
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct LiberarLista {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

using Handle = std::unique_ptr<CURL, LiberarCurl>;
using Lista = std::unique_ptr<curl_slist, LiberarLista>;

// One easy handle with the request of the update check.
Handle NovaRequisicao(const std::string &endereco, const OpcoesHttp &opcoes, curl_slist *cabecalhos) {
    // curl_global_init runs once per process, on the first request from any thread, because it is
    // not itself thread-safe.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Handle h(curl_easy_init());
    if (!h)
        return h;
    CURL *c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, endereco.c_str());
    // Only http and https are allowed, for the first request and for every redirect, so a Location
    // header cannot lead to another scheme.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, opcoes.maximoRedirecionamentos);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_USERAGENT, "TAtualizadorWeb");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos);
    // Turns an HTTP status of 400 or above into a failed transfer, so an error page is never taken
    // as content.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters because the requests may
    // run on a thread of their own.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opcoes.tempoConexao.count()));
    // Aborts when the speed stays below velocidadeBaixa bytes per second for tempoSemDados, which
    // libcurl counts in seconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, opcoes.velocidadeBaixa);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(opcoes.tempoSemDados.count()));
    // Requires a valid certificate chain and a host name that matches the certificate.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // A private certificate authority (an intranet mirror, the tests' own certificates).
    if (const char *ca = std::getenv("TARVO_CA_FILE"); ca && *ca)
        curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    return h;
}

// The returned owner must outlive the transfer, because libcurl keeps a pointer to the header list
// rather than copying it.
Lista Cabecalhos() {
    curl_slist *l = curl_slist_append(nullptr, "Accept: */*");
    l = curl_slist_append(l, "Cache-Control: no-cache");
    l = curl_slist_append(l, "Pragma: no-cache");
    return Lista(l);
}

// The request's watch, looked at by libcurl at least once a second: the interrupt flag, and the deadline of
// a download once its length is known.
struct Vigia {
    const OpcoesHttp *opcoes = nullptr;
    bool download = false;
    Relogio::time_point inicio = Relogio::now();
    bool interrompido = false;
};

// A nonzero return makes libcurl abort the transfer. Example: a minimum time of 30 s, a minimum
// speed of 100000 B/s and a total of 5000000 bytes allow 30 s + 50 s = 80 s from inicio. Integer
// division truncates, so 150000 bytes add 1000 ms, and a configured speed of 0 is raised to 1 to
// avoid division by zero.
int Vigiar(void *estado, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto *v = static_cast<Vigia *>(estado);
    if (v->opcoes->interromper && v->opcoes->interromper->load()) {
        v->interrompido = true;
        return 1;
    }
    // total stays 0 until the length is known, so until then only the interrupt flag can stop the
    // request here.
    if (v->download && total > 0) {
        const auto velocidade = std::max<std::uint64_t>(v->opcoes->velocidadeMinimaDownload, 1);
        const auto permitido = v->opcoes->tempoMinimoDownload +
                               std::chrono::milliseconds(static_cast<std::uint64_t>(total) / velocidade * 1000);
        if (Relogio::now() - v->inicio > permitido)
            return 1;
    }
    return 0;
}

void Vigiar(CURL *c, Vigia &vigia) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(Vigiar));
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &vigia);
}

struct Leitura {
    std::string dados;
    std::uint64_t limite = 0;
    bool excedeu = false;
};

// libcurl always passes a size of 1, so n is the byte count. With a limit of 100 and 90 bytes
// held, a 20-byte chunk makes this return 0, which libcurl treats as a write error.
size_t GuardarLeitura(char *dados, size_t, size_t n, void *estado) {
    auto *leitura = static_cast<Leitura *>(estado);
    if (leitura->dados.size() + n > leitura->limite) {
        leitura->excedeu = true;
        return 0;
    }
    leitura->dados.append(dados, n);
    return n;
}

struct Transferencia {
    CURL *handle = nullptr;
    int fd = -1;
    std::uint64_t limite = 0;
    const ProgressoDownload *progresso = nullptr;
    // -1 until the first chunk reads the announced length.
    std::int64_t total = -1;
    std::uint64_t recebidos = 0;
    std::optional<ResultadoDownload> interrompido;
};

// The length header is known once the body starts; a response without one is refused before anything is
// written.
size_t GravarBloco(char *dados, size_t, size_t n, void *estado) {
    auto *t = static_cast<Transferencia *>(estado);
    // The length is read only on the first chunk, and a later chunk compares against it.
    if (t->total < 0) {
        curl_off_t anunciado = -1;
        curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado);
        if (anunciado < 0) {
            t->interrompido = ResultadoDownload::SemTamanho;
            return 0;
        }
        if (static_cast<std::uint64_t>(anunciado) > t->limite) {
            t->interrompido = ResultadoDownload::GrandeDemais;
            return 0;
        }
        t->total = anunciado;
    }
    // With a total of 1000 and 990 bytes received, a 20-byte chunk stops the transfer as
    // Incompleto before anything of it is written.
    if (t->recebidos + n > static_cast<std::uint64_t>(t->total)) {
        t->interrompido = ResultadoDownload::Incompleto;
        return 0;
    }
    if (!platform::WriteAll(t->fd, std::string_view(dados, n))) {
        t->interrompido = ResultadoDownload::Falhou;
        return 0;
    }
    t->recebidos += n;
    // progresso refers to a std::function, so an empty one is skipped.
    if (*t->progresso)
        (*t->progresso)(static_cast<std::uint64_t>(t->total), t->recebidos);
    return n;
}

} // namespace

std::optional<std::string> LerEndereco(const std::string &endereco, const OpcoesHttp &opcoes, std::uint64_t limite,
                                       Relogio::time_point prazo) {
    if (opcoes.interromper && opcoes.interromper->load())
        return std::nullopt;
    // Takes the smaller of the per-read bound and what remains of prazo. For example, 10 s per
    // read with 4 s left gives 4 s. With nothing left, no request is made.
    auto tempo = opcoes.tempoMaximoLeitura;
    if (prazo != Relogio::time_point::max()) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now());
        if (resta <= std::chrono::milliseconds(0))
            return std::nullopt;
        tempo = std::min(tempo, resta);
    }
    Lista cabecalhos = Cabecalhos();
    Handle h = NovaRequisicao(endereco, opcoes, cabecalhos.get());
    if (!h)
        return std::nullopt;
    Leitura leitura;
    leitura.limite = limite;
    Vigia vigia;
    vigia.opcoes = &opcoes;
    Vigiar(h.get(), vigia);
    // At least 1 ms, because a CURLOPT_TIMEOUT_MS of 0 means no timeout at all.
    curl_easy_setopt(h.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(tempo.count(), 1)));
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, GuardarLeitura);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &leitura);
    // Any curl failure yields nullopt, including an HTTP error status, a timeout, the interrupt,
    // or the size limit hit in GuardarLeitura.
    if (curl_easy_perform(h.get()) != CURLE_OK || leitura.excedeu)
        return std::nullopt;
    return std::move(leitura.dados);
}

ResultadoDownload Baixar(const std::string &endereco, int fd, const OpcoesHttp &opcoes, std::uint64_t limite,
                         const ProgressoDownload &progresso) {
    Lista cabecalhos = Cabecalhos();
    Handle h = NovaRequisicao(endereco, opcoes, cabecalhos.get());
    if (!h)
        return ResultadoDownload::Falhou;
    Transferencia t;
    t.handle = h.get();
    t.fd = fd;
    t.limite = limite;
    t.progresso = &progresso;
    Vigia vigia;
    vigia.opcoes = &opcoes;
    vigia.download = true;
    Vigiar(h.get(), vigia);
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, GravarBloco);
    curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
    // Tested once the handle is built, so an interrupt set before the call returns Falhou, not
    // Interrompido, without any request being sent.
    if (opcoes.interromper && opcoes.interromper->load())
        return ResultadoDownload::Falhou;
    const CURLcode codigo = curl_easy_perform(h.get());
    // The flag is tested first, so an abort by the interrupt reports Interrompido even when a
    // write callback also stopped the transfer.
    if (vigia.interrompido)
        return ResultadoDownload::Interrompido;
    if (t.interrompido)
        return *t.interrompido;
    if (t.total < 0) {
        // No body came at all: an error, or an empty response with or without a length header.
        if (codigo != CURLE_OK)
            return ResultadoDownload::Falhou;
        curl_off_t anunciado = -1;
        curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado);
        if (anunciado < 0)
            return ResultadoDownload::SemTamanho;
        // For example, an empty body with Content-Length: 0 is Completo, while Content-Length: 10
        // with no body is Incompleto.
        return anunciado == 0 ? ResultadoDownload::Completo : ResultadoDownload::Incompleto;
    }
    // Fewer bytes than announced, as when the connection closes early, is Incompleto whatever
    // codigo says.
    if (t.recebidos != static_cast<std::uint64_t>(t.total))
        return ResultadoDownload::Incompleto;
    // A full body with a curl error, such as an abort by the download deadline in Vigiar, counts
    // as Falhou.
    return codigo == CURLE_OK ? ResultadoDownload::Completo : ResultadoDownload::Falhou;
}

} // namespace tarvo::update
