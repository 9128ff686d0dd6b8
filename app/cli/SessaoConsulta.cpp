/*
 * Builds the options of a read-only session over the data folder; view_ is declared before
 * sessao_, so it already exists when the session takes it.
 */
#include "app/cli/SessaoConsulta.h"

#include "platform/DataFolder.h"

namespace tarvo::cli {
namespace {

session::Opcoes OpcoesConsulta() {
    session::Opcoes opcoes;
    opcoes.pasta = platform::DataFolder().folder;
    // An empty extra list and no search leave the session without disc drives.
    opcoes.gravadoresExtras = std::vector<std::string>{};
    opcoes.procurarGravadores = false;
    opcoes.definirPrioridade = {};
    return opcoes;
}

} // namespace

SessaoConsulta::SessaoConsulta(std::ostream &saida, std::ostream &erros)
    : view_(saida, erros), sessao_(OpcoesConsulta(), session::Visoes{view_}) {}

} // namespace tarvo::cli
