#pragma once
// The exit codes of the headless command line, and the one mapping from what a run came to onto them, shared by
// --executar and --compactar so that a script reads the same number for the same outcome.
#include "run/ResultadoExecucao.h"

namespace tarvo::cli {

constexpr int kSaidaSucesso = 0;        // every entry archived, every waited-for command succeeded
constexpr int kSaidaErro = 1;           // an error (the message on the error output and in the log)
constexpr int kSaidaUso = 2;            // bad usage or an unknown job
constexpr int kSaidaDeixadosDeFora = 3; // files or whole entries left out
constexpr int kSaidaCancelado = 4;      // cancelled (Ctrl+C)
constexpr int kSaidaComandoFalhou = 5;  // a waited-for command failed

// When several apply, the one ResultadoExecucao::Prevalecente names (1, 5, 4, 3 in that order).
int CodigoSaida(const run::ResultadoExecucao &resultado);

} // namespace tarvo::cli
