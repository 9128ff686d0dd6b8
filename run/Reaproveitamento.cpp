/*
 * Derives the record file and key for a job's entry, reads the reuse switch from the environment,
 * and builds the log's counting sentences.
 */
#include "run/Reaproveitamento.h"

#include "platform/Environment.h"

#include <cstdio>

namespace tarvo::run {

RegistroReaproveitamento RegistroDaEntrada(const std::filesystem::path &pasta, int32_t idTrabalho,
                                           const std::string &caminhoArquivo, bool isPasta) {
    RegistroReaproveitamento r;
    // The key names the job, the kind of entry and its path, so a folder and a file with the same
    // path get different keys and different file names.
    r.chave = "trabalho " + std::to_string(idTrabalho) + (isPasta ? " pasta " : " arquivo ") + caminhoArquivo;
    // FNV-1a of the key: a short, stable file name; the key inside the record tells two entries apart anyway.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : r.chave) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char nome[64];
    std::snprintf(nome, sizeof nome, "Reaproveitamento-%d-%016llx.dat", static_cast<int>(idTrabalho),
                  static_cast<unsigned long long>(h));
    r.arquivo = pasta / nome;
    return r;
}

bool ReaproveitamentoLigado() {
    // An unset variable, or any value other than "0", leaves reuse on.
    return platform::GetEnvOr(kVariavelReaproveitamento, "1") != "0";
}

std::string TextoReaproveitados(int arquivos) {
    return "Reaproveitados: " + std::to_string(arquivos) + " arquivos inalterados.";
}

std::string TextoComprimidos(int arquivos) {
    return "Comprimidos: " + std::to_string(arquivos) + " arquivos.";
}

} // namespace tarvo::run
