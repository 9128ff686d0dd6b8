#pragma once
// Which archives each run wrote. A run writes one archive per file entry, a few seconds apart; this record,
// kept beside the jobs' state ("ArquivosExecucoes.txt", readable by its owner alone), lets a restore show one
// backup point per run instead of one per archive. Runs whose archives are all gone are dropped when the next
// run is recorded, so the file stays as small as the archives that exist.
//
// One line per run: the job's IDTrabalho, then each archive path, separated by tabs; a backslash, tab, carriage
// return or line feed inside a path is written "\\", "\t", "\r", "\n". The first line names the format.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::run {

struct ExecucaoRegistrada {
    int32_t idTrabalho = 0;
    std::vector<std::string> arquivos; // full paths, in the order the run wrote them
};

class RegistroExecucoes {
public:
    static constexpr const char *kNomeArquivo = "ArquivosExecucoes.txt";
    // The file is read only up to this size; a larger one is not ours to trust.
    static constexpr uint64_t kTamanhoMaximo = uint64_t(16) << 20;

    explicit RegistroExecucoes(std::filesystem::path pasta);

    // Every recorded run, oldest first; a missing file is no run. Throws std::runtime_error naming the reason
    // when the file exists but cannot be read or is not such a record.
    std::vector<ExecucaoRegistrada> Ler() const;

    // Adds the run (nothing when it wrote no archive), under a lock shared with other programs on the same
    // folder. A record that cannot be read is started afresh. Throws std::system_error when it cannot be written.
    void Registrar(int32_t idTrabalho, const std::vector<std::string> &arquivos);

    const std::filesystem::path &Arquivo() const { return arquivo_; }

private:
    std::filesystem::path arquivo_;
};

} // namespace tarvo::run
