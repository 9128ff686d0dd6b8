/*
 * Builds the update settings from the build's constants, with the page address replaceable from
 * the environment. A variable name registered by AceitarChaveDoAmbienteParaTestes makes the key
 * come from the PEM file that variable names.
 */
#include "update/ConfiguracaoAtualizacao.h"

#include "platform/Environment.h"
#include "update/ConfiguracaoCompilacao.h"

#include <fstream>
#include <sstream>

namespace tarvo::update {

namespace {

// A function-local static, so the registered name is ready whenever it is first used; empty means
// no test variable is registered.
std::string &VariavelChaveDeTeste() {
    static std::string variavel;
    return variavel;
}

std::string LerArquivo(const std::string &caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << entrada.rdbuf();
    return conteudo.str();
}

} // namespace

ConfiguracaoAtualizacao ConfiguracaoDaCompilacao() {
    ConfiguracaoAtualizacao c;
    c.enderecoPagina = platform::GetEnvOr("TARVO_PAGINA_ATUALIZACAO", compilacao::kPaginaAtualizacao);
    c.chavePublicaPem = compilacao::kChavePublicaAtualizacao;
    c.http.tempoConexao = std::chrono::milliseconds(compilacao::kTempoConexaoMs);
    if (!VariavelChaveDeTeste().empty()) {
        const auto arquivo = platform::GetEnv(VariavelChaveDeTeste());
        // When the registered variable is unset, the key is left empty rather than falling back to
        // the build's key.
        c.chavePublicaPem = arquivo ? LerArquivo(*arquivo) : std::string();
    }
    return c;
}

void AceitarChaveDoAmbienteParaTestes(const char *variavel) {
    VariavelChaveDeTeste() = variavel ? variavel : "";
}

} // namespace tarvo::update
