#pragma once
// Archive naming: every file entry of a run is written beside the job's destination path, to a file whose
// name is the destination's name preceded by the 14-digit time stamp of the moment its archive step began
// ("yyyymmddhhnnss_").
#include "platform/DateTime.h"

#include <string>

namespace tarvo::run {

struct DestinoDividido {
    std::string pasta; // without a trailing '/', except the root "/"; empty when the destination has none
    std::string nome;  // the file name
};

// Splits the destination at its last '/'.
DestinoDividido DividirDestino(const std::string &arquivoSaida);

// "yyyymmddhhnnss_" of the moment.
std::string CarimboTempo(platform::TDateTime momento);

// The folder (with a trailing '/'; a destination without a folder gives the root "/"), the stamp and the
// destination's file name.
std::string NomeArquivoBackup(const std::string &arquivoSaida, platform::TDateTime momento);

} // namespace tarvo::run
