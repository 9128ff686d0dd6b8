#pragma once
// The program as a user installs it, for the delivery tests that run it whole: a copy of the executable in a
// folder of its own, its passwords protected with a key folder of the test's own (XDG_CONFIG_HOME), and one
// job that backs up dados/caixa.txt into saida/Backup.zip.
#include "store/Table.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::testing {

class ProgramaComTrabalho {
public:
    // Copies the program (`executavel`) and writes `caixa` into dados/caixa.txt.
    ProgramaComTrabalho(const std::filesystem::path &executavel, const std::string &caixa);

    // Writes the data files: `config` fills the settings, `trabalho` the job's fields besides its description
    // and its destination, and the job's one entry is the file dados/caixa.txt.
    void GravarDados(const std::string &descricao, const std::function<void(store::Table &)> &config,
                     const std::function<void(store::Table &)> &trabalho = {});
    // The FTP port field takes three characters; a test server's port is written into the file directly.
    // False when the settings file has no place for it.
    bool DefinirPortaFtp(int porta) const;
    // `--executar` of the job, without a display; `ambiente` adds variables.
    ProgramResult Executar(const std::vector<std::string> &ambiente = {}) const;

    std::filesystem::path Programa() const { return pasta / "TarvoBackup"; }
    std::filesystem::path Config() const { return pasta / "Config.xml"; }

private:
    TempDir chave_;
    ScopedEnv xdg_;

public:
    TempDir pasta;
    int32_t id = 0; // the job's, once GravarDados wrote it
};

} // namespace tarvo::testing
