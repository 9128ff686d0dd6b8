#pragma once
// AtualizarPrograma, the update step of the start-up. Under the installed name it removes a leftover update
// file, then asks the information page for a newer version and, when there is one, downloads it (showing the
// notice), verifies its signature and starts it; the program then ends. Started under the update file's name
// (exactly; other letter cases do not count), the instance is the updater: it ends the old instances of this
// folder, puts a copy of itself in place of the installed program, starts that with /AUTORUN, and ends.
#include "update/ConfiguracaoAtualizacao.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvo::update {

// The update notice (TfrmUpdateMsg, shown by the window); its calls come from the thread that runs the step.
class AvisoAtualizacao {
public:
    virtual ~AvisoAtualizacao() = default;
    virtual void Mostrar() = 0;
    // The progress bar: bytes received of the total.
    virtual void Progresso(std::uint64_t total, std::uint64_t recebidos) = 0;
    virtual void Destruir() = 0;
};

struct AmbienteAtualizacao {
    std::filesystem::path executavel; // the running program file; its folder is the program folder
    // Installed by the package manager (platform::DataFolderChoice::installed): the program never replaces
    // itself; the step logs that the package manager updates it and does nothing else.
    bool instalado = false;
    std::string versao; // VersaoPrograma
    ConfiguracaoAtualizacao configuracao;
    AvisoAtualizacao *aviso = nullptr;            // may be null (no window)
    std::function<void(const std::string &)> log; // refusals and failures; may be empty
};

enum class ResultadoAtualizacao {
    Continuar,           // no update was started: the start goes on
    AtualizacaoIniciada, // the new version runs: finish the start-up step, then end instead of waiting for events
    ProgramaSubstituido, // the updater has replaced the program and started it: end now
};

// True when `executavel` runs under the update file's name, compared exactly.
bool EhInstanciaAtualizadora(const std::filesystem::path &executavel);

ResultadoAtualizacao AtualizarPrograma(const AmbienteAtualizacao &ambiente);

} // namespace tarvo::update
