/*
 * Copies a file's bytes into another through binary streams in 64 KiB blocks, truncating the
 * destination first; open, read and write failures come out as std::runtime_error.
 */
#include "platform/CopiarArquivo.h"

#include <fstream>
#include <stdexcept>

namespace tarvo::platform {

void CopiarArquivo(const std::string &origem, const std::string &destino) {
    std::ifstream entrada(origem, std::ios::binary);
    if (!entrada)
        throw std::runtime_error("Não foi possível abrir o arquivo " + origem);
    std::ofstream saida(destino, std::ios::binary | std::ios::trunc);
    if (!saida)
        throw std::runtime_error("Não foi possível criar o arquivo " + destino);
    char bloco[65536];
    // The last, short block makes read() fail, yet gcount() still holds its size, so it is written
    // before the loop ends.
    while (entrada.read(bloco, sizeof bloco) || entrada.gcount() > 0) {
        saida.write(bloco, entrada.gcount());
        if (!saida)
            break;
    }
    saida.flush();
    if (!saida || entrada.bad())
        throw std::runtime_error("Não foi possível gravar o arquivo " + destino);
}

} // namespace tarvo::platform
