/*
 * Builds the two log lines about the data folder from a DataFolderChoice: where the folder is and
 * why it was chosen, and which TARVO_PASTA_DADOS value was refused.
 */
#include "session/PastaDados.h"

#include "platform/CodePage.h"

namespace tarvo::session {

std::string LinhaPastaDados(const platform::DataFolderChoice &escolha) {
    const char *motivo = escolha.fromEnvironment ? "definida por TARVO_PASTA_DADOS"
                         : escolha.installed     ? "programa instalado"
                                                 : "instalação portátil, a pasta do programa";
    return "Pasta de dados: " + escolha.folder.string() + " (" + motivo + ")";
}

std::string LinhaRecusaPastaDados(const platform::DataFolderChoice &escolha) {
    if (escolha.refused.empty())
        return {};
    // The refused value is cut to this limit by Utf8Prefix, and "..." is added only when the
    // prefix came out shorter than the whole value.
    constexpr size_t kMaximo = 200;
    std::string valor = platform::Utf8Prefix(escolha.refused, kMaximo);
    if (valor.size() < escolha.refused.size())
        valor += "...";
    return "TARVO_PASTA_DADOS ignorada (não é um caminho absoluto): " + valor;
}

} // namespace tarvo::session
