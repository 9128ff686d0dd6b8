#pragma once
// Restoring files from a job's backups, safely:
//   - never outside the target: names are checked (NomeSeguro.h), and the path is walked one folder at a time
//     from the target's descriptor with links never followed, so a symbolic link met in the target (a folder
//     or the file's own place) refuses that entry and names it;
//   - never a half file: each file is written to an unnamed temporary file in its folder and given its name
//     only after its size and CRC-32 matched, so a damaged entry or a killed process leaves nothing behind;
//   - an existing file is kept, replaced or kept beside the restored copy, as asked; one identical to the
//     version (size and CRC-32) is already in place.
// The modification time is the entry's; an entry made on a Unix host gives its permission bits (never the
// set-id and sticky bits), others the umask's with the read-only attribute honoured.
#include "platform/DateTime.h"
#include "restore/Catalogo.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::restore {

enum class SeExistir { Manter, Substituir, Ambos };

struct PedidoRestauracao {
    uint32_t ponto = 0;                // what this point of the catalog holds
    std::vector<std::string> caminhos; // stored paths or folder prefixes; empty: everything the point holds
    // The stored path goes below this folder; nullopt: the original place (the stored path from the root).
    std::optional<std::filesystem::path> para;
    SeExistir seExistir = SeExistir::Manter;
    platform::TDateTime agora = 0; // the moment named in " (restaurado AAAA-MM-DD hhmmss)"
    // Set from another thread to stop: no file is begun once it is set (those under way end whole, or not at
    // all). Null: the restore runs to its end.
    const std::atomic<bool> *cancelar = nullptr;
    // Called once a file's turn is over (whatever came of it) with its size, from the workers' threads at once.
    std::function<void(uint64_t tamanho)> aoConcluirArquivo;
};

struct TotaisRestauracao {
    uint64_t restaurados = 0, jaNoLugar = 0, mantidos = 0, recusados = 0, danificados = 0, erros = 0;
    uint64_t bytes = 0;
    uint64_t naoIniciados = 0; // files left out because the restore was cancelled
    bool DeixadosDeFora() const { return mantidos > 0 || recusados > 0 || danificados > 0; }
};

// A log line and its level (0 to 3), as the run log takes it.
using RegistroRestauracao = std::function<void(const std::string &mensagem, int nivel)>;

// A person's choice of a path (the stored name or the name as restored, with or without the leading '/', a folder
// with or without its trailing '/') in the form CorrespondeEscolha takes.
std::string NormalizarEscolha(std::string caminho);
// Whether the stored name is the chosen path or lies below it; an empty choice chooses everything.
bool CorrespondeEscolha(const std::string &nomeGuardado, const std::string &escolhaNormalizada);

// The stored paths of point `ponto` that `caminhos` choose (each a stored path, with or without a leading '/',
// or a folder prefix). `semCorrespondencia` gets each of `caminhos` that chooses nothing.
std::vector<std::string> SelecionarCaminhos(const Catalogo &catalogo, uint32_t ponto,
                                            const std::vector<std::string> &caminhos,
                                            std::vector<std::string> *semCorrespondencia = nullptr);

// " (restaurado AAAA-MM-DD hhmmss)" put before the extension of a file name.
std::string NomeRestaurado(const std::string &nome, platform::TDateTime agora);

TotaisRestauracao Restaurar(const Catalogo &catalogo, const PedidoRestauracao &pedido,
                            const RegistroRestauracao &registro);

// How a file being restored is opened in its folder (a descriptor) before it has a name: an unnamed file
// (O_TMPFILE) by default. Where the file system has none (the open fails), the file is written under a hidden
// name of its own (restore/TemporarioRestauro.h: locked while written; one a killed restore left is removed by
// the next restore into its folder, and named in the log) and renamed into place once whole, never over a file
// that appeared meanwhile unless asked to replace. The tests put an opener here that fails as such a file system does;
// nullptr puts the default back.
using AbrirSemNome = int (*)(int pasta);
void SetAbrirSemNome(AbrirSemNome abrir);

} // namespace tarvo::restore
