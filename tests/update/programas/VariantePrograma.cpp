// Linked into the update tests' builds of the program: the version comes from the compile definition
// TARVO_VERSAO_VARIANTE, and the publisher's public key from the PEM file named by TARVO_CHAVE_ATUALIZACAO_TESTE,
// since the tests make their key pair when they run.
#include "platform/VersaoPrograma.h"
#include "update/ConfiguracaoAtualizacao.h"

namespace {

const bool kVarianteAplicada = [] {
    tarvo::platform::DefinirVersaoPrograma(TARVO_VERSAO_VARIANTE);
    tarvo::update::AceitarChaveDoAmbienteParaTestes("TARVO_CHAVE_ATUALIZACAO_TESTE");
    return true;
}();

} // namespace
