#pragma once
// Starting a program without waiting for it, and ending running programs by name: the system utilities that
// both the run (external commands) and the updater use.
#include "platform/Process.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::platform {

using AmbienteExtra = std::vector<std::pair<std::string, std::string>>;

// The folder of the program path with its trailing '/' (empty when the path has no folder).
std::string PastaDeTrabalho(const std::string &programa);

// Starts the program with the parameter text split into words, in the program's own folder, without waiting.
// Returns the started process (nullopt when it could not be started); dropping it leaves the program running.
std::optional<Process> ExecutarPrograma(const std::string &programa, const std::string &parametros,
                                        const AmbienteExtra &ambiente = {});

// Ends every process whose executable's file name, whole executable path or command name equals nomeExe
// (compared in capitals). Returns whether the last attempt succeeded; false when none matched.
bool FinalizarProcesso(const std::string &nomeExe);

} // namespace tarvo::platform
