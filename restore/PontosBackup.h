#pragma once
// A job's backup points: its archives as retention counts them (the stamped files named after the destination,
// in its folder and subfolders), grouped by the run that wrote them where the runs' record says so. An archive
// the record does not name (older than the record, or written by another program) is a point of its own.
#include "run/RegistroExecucoes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::restore {

struct PontoBackup {
    std::string carimbo;               // "AAAAMMDDhhmmss", the stamp of its first archive
    std::vector<std::string> arquivos; // full paths, in the retention set's order (or the names of copies elsewhere)
    std::string onde; // empty: this disk; else the off-site target that holds the archives ("local + " it: both)
};

// The points of the job with this destination and id, oldest first.
std::vector<PontoBackup> ListarPontos(const std::string &arquivoSaida, int32_t idTrabalho,
                                      const std::vector<run::ExecucaoRegistrada> &execucoes);

// A job's copy on an off-site target, as the points take it.
struct CopiaRemota {
    std::string nome;    // how the points name it ("s3://bucket/key")
    std::string arquivo; // the archive's file name, the same as the local archive's
    size_t destino = 0;  // which target holds it
    std::string onde;    // that target, as the points show it
};

// Adds the copies whose archive (by file name) none of `pontos` holds: the copies of one run on one target are
// one point, as the runs' record groups the local archives; a copy the record does not name is a point of its
// own. A run with some archives still here keeps its one point, completed by the copies of the others (its
// `onde` then "local + " and the target). The points stay in stamp order.
void JuntarCopias(std::vector<PontoBackup> &pontos, const std::vector<CopiaRemota> &copias, int32_t idTrabalho,
                  const std::vector<run::ExecucaoRegistrada> &execucoes);

// The 14 digits that begin an archive's file name (after the dot of a hidden one); empty when there are none.
std::string CarimboDoArquivo(const std::string &caminho);

} // namespace tarvo::restore
