#pragma once
// Reuse of unchanged files between runs: where the record of each job's file entry is kept (in the data
// folder, beside the jobs' state, one file per entry, readable by its owner alone), the key that binds a
// record to its job and entry, the switch, and the log's words.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvo::run {

struct RegistroReaproveitamento {
    std::filesystem::path arquivo; // "Reaproveitamento-<IDTrabalho>-<16 hex digits of the entry>.dat"
    std::string chave;             // the job and the entry, written into the record and checked on reading
};

RegistroReaproveitamento RegistroDaEntrada(const std::filesystem::path &pasta, int32_t idTrabalho,
                                           const std::string &caminhoArquivo, bool isPasta);

// Whether runs copy the entries of unchanged files: on unless the environment variable TARVO_REAPROVEITAR is
// "0" (for measuring, and for doubt).
bool ReaproveitamentoLigado();
inline constexpr const char *kVariavelReaproveitamento = "TARVO_REAPROVEITAR";

// "Reaproveitados: N arquivos inalterados."
std::string TextoReaproveitados(int arquivos);
// "Comprimidos: N arquivos."
std::string TextoComprimidos(int arquivos);

} // namespace tarvo::run
