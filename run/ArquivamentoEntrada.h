#pragma once
// Archiving one entry into one archive, as a job's run does it for each of its entries and `--compactar` for its
// folder: the archive is opened (made when it is not there), the entry's files are added, and the archive is
// closed whether the add succeeds or not. A new archive that got nothing of the entry (an error, a cancel, no file
// found) is removed: left behind, it would pass for a backup. An archive of the same second that already holds
// these files as they are counts as a backup of them.
#include "run/Arquivador.h"
#include "run/VerificacaoArquivo.h"

#include <functional>
#include <string>
#include <vector>

namespace tarvo::run {

// What an entry takes from the files: a folder with its masks, or one file.
struct OrigemEntrada {
    std::string pasta;                 // the folder; empty: the single file named by the one mask
    std::vector<std::string> mascaras; // for a single file, its path
    bool subPastas = false;
    StorePathMode caminhos = StorePathMode::spFullPath;
};

// Sets the writer's selection to the entry (base folder, masks, recursion, stored paths).
void SelecionarOrigem(Arquivador &arquivador, const OrigemEntrada &origem);

enum class DesfechoArquivamento {
    Gravado,        // the archive holds the entry's files
    Falhou,         // adding or closing raised an error; the archive is as it was before
    Cancelado,      // a progress handler asked to stop; the archive is as it was before
    NadaEncontrado, // the selection found no file to store
    Recusado,       // the archive that was there failed its check and was not extended
};

struct ResultadoArquivamento {
    DesfechoArquivamento desfecho = DesfechoArquivamento::Gravado;
    std::string erro;  // Falhou: the reason; Recusado: the check's line
    bool novo = false; // the archive did not exist before (removed again unless Gravado)
};

// Adds the selection set on `arquivador` to the archive at `caminho`. With `verificarExistente`, an archive that
// was there already is read whole first and left exactly as it is when it fails the check. An archive that cannot
// be opened throws (a new one is removed first). `antesDeAdicionar`, when given, is called once the archive is open
// and accepted, right before the add (the run prepares the reuse of unchanged files there).
ResultadoArquivamento ArquivarEntrada(Arquivador &arquivador, const std::string &caminho,
                                      VerificadorArquivo *verificarExistente = nullptr,
                                      const std::function<void()> &antesDeAdicionar = {});

} // namespace tarvo::run
