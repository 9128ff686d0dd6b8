#pragma once
// The update step of the start-up (AtualizarPrograma) as the window runs it: the notice window TfrmUpdateMsg
// during a download, refusals and failures in the run log.
#include "run/RunLog.h"
#include "update/AtualizarPrograma.h"

#include <filesystem>

namespace tarvo::app {

// `executavel` is the running program file; `instalado`: the package manager updates it, and the step only says so. The
// result tells AppStart whether to go on, finish and end, or end at once (the updater instance).
update::ResultadoAtualizacao AtualizarProgramaNaPartida(const std::filesystem::path &executavel, bool instalado,
                                                        run::RunLog &log);

} // namespace tarvo::app
