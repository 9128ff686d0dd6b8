#pragma once
// Settings of the update step: the information page's address, the publisher's public key, the network
// limits and the bounds of the waits. The program takes them from its build (ConfiguracaoDaCompilacao); the
// tests set their own.
#include "update/ClienteHttp.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvo::update {

struct ConfiguracaoAtualizacao {
    std::string enderecoPagina;  // empty: there is no page to ask
    std::string chavePublicaPem; // empty: every update is refused
    OpcoesHttp http;
    int maximoRedirecionamentosPagina = 5; // mxRedirection hops
    // The whole reading of the information page, every hop and HTTP redirection included.
    std::chrono::milliseconds tempoMaximoPagina{20000};
    std::uint64_t limitePagina = 64 * 1024;
    std::uint64_t limiteAssinatura = 16 * 1024;
    std::uint64_t limiteDownload = std::uint64_t{1} << 30;
    // A leftover that cannot be deleted is retried this often, then logged, and the start goes on.
    int tentativasExclusao = 50;
    std::chrono::milliseconds intervaloExclusao{200};
    // How long the updater waits for an old instance to end in order before ending it at once.
    std::chrono::milliseconds esperaFimInstancias{10000};
};

// The build's settings; the page address is replaced by the environment variable TARVO_PAGINA_ATUALIZACAO
// when that is set (tests, administrators pointing at a mirror).
ConfiguracaoAtualizacao ConfiguracaoDaCompilacao();

// Only for the variant executables that the update tests build: the public key is then read from the PEM file
// named by the environment variable `variavel`, since the tests make their key pair when they run. The
// program itself never calls this.
void AceitarChaveDoAmbienteParaTestes(const char *variavel);

} // namespace tarvo::update
