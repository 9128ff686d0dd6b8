#pragma once
// The update check's HTTP client (libcurl): HTTP/1.0 GET with "Accept: */*", caches bypassed, the user agent
// "TAtualizadorWeb" and the system's proxy (the usual proxy variables). Only http and https addresses are
// followed; https checks the server's certificate and name. Redirections are followed a bounded number of
// times, so a loop ends. Every request has a connect time-out and a total time (a page: a fixed bound and the
// caller's deadline; a download: a floor plus the announced length at a minimum speed), a transfer slower than
// the stall limit ends, and the interrupt flag, looked at least once a second, ends any request.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarvo::update {

struct OpcoesHttp {
    std::chrono::milliseconds tempoConexao{5000};         // to reach the server
    std::chrono::milliseconds tempoMaximoLeitura{10000};  // a whole page or signature
    std::chrono::seconds tempoSemDados{30};               // a download slower than velocidadeBaixa this long ends
    long velocidadeBaixa = 512;                           // bytes per second
    std::chrono::milliseconds tempoMinimoDownload{60000}; // a download may take this long, plus ...
    std::uint64_t velocidadeMinimaDownload = 32 * 1024;   // ... its announced length at this many bytes per second
    long maximoRedirecionamentos = 5;
    // Set by another thread (the end of the program): every request in progress ends. May be null.
    const std::atomic<bool> *interromper = nullptr;
};

using Relogio = std::chrono::steady_clock;

// Reads a whole (small) resource; nullopt when it cannot be read, the server answers with an error, it holds
// more than `limite` bytes, or it is not read whole by `prazo` (nor within tempoMaximoLeitura).
std::optional<std::string> LerEndereco(const std::string &endereco, const OpcoesHttp &opcoes, std::uint64_t limite,
                                       Relogio::time_point prazo = Relogio::time_point::max());

enum class ResultadoDownload {
    Completo,     // every announced byte arrived
    SemTamanho,   // the response has no length header: nothing is taken
    Incompleto,   // fewer bytes than announced (or more)
    GrandeDemais, // the announced length is over the limit
    Falhou,       // no response, an error status, too slow, or the file could not be written
    Interrompido, // the interrupt flag ended it
};

// total (the length header) and bytes received so far, after every received block.
using ProgressoDownload = std::function<void(std::uint64_t total, std::uint64_t recebidos)>;

// Fetches `endereco` into the open descriptor as the data arrives. The response must carry a length header
// of at most `limite` bytes, and the download is complete only when exactly that many bytes arrived.
ResultadoDownload Baixar(const std::string &endereco, int fd, const OpcoesHttp &opcoes, std::uint64_t limite,
                         const ProgressoDownload &progresso);

} // namespace tarvo::update
