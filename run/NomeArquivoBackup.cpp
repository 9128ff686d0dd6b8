/*
 * Builds an archive's path from a job's destination: DividirDestino splits off the folder,
 * CarimboTempo formats the moment, and NomeArquivoBackup puts the stamp before the file name.
 */
#include "run/NomeArquivoBackup.h"

#include <cstdio>

namespace tarvo::run {

DestinoDividido DividirDestino(const std::string &arquivoSaida) {
    auto barra = arquivoSaida.rfind('/');
    if (barra == std::string::npos)
        return {"", arquivoSaida};
    if (barra == 0)
        return {std::string(1, '/'), arquivoSaida.substr(1)}; // the root keeps its slash
    return {arquivoSaida.substr(0, barra), arquivoSaida.substr(barra + 1)};
}

std::string CarimboTempo(platform::TDateTime momento) {
    auto p = platform::DecodeDateTime(momento);
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d%02d%02d%02d%02d%02d_", p.year, p.month, p.day, p.hour, p.minute, p.second);
    return texto;
}

std::string NomeArquivoBackup(const std::string &arquivoSaida, platform::TDateTime momento) {
    auto destino = DividirDestino(arquivoSaida);
    std::string pasta = destino.pasta;
    // An empty folder becomes "/", and "/" keeps its single slash: "b.zip" gives "/<stamp>b.zip"
    // and "/dados/b.zip" gives "/dados/<stamp>b.zip".
    if (pasta.empty() || pasta.back() != '/')
        pasta += '/';
    return pasta + CarimboTempo(momento) + destino.nome;
}

} // namespace tarvo::run
