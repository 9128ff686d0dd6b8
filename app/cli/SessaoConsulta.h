#pragma once
// The session of a command that only reads the data files (--listar, --estado): made over the data folder (installed
// or portable) with its messages on the terminal's error output and its log lines in the log file only (the
// command's output stays its own), without disc drives, and started by Sessao::IniciarConsulta.
#include "app/cli/TerminalRunView.h"
#include "session/Sessao.h"

#include <iosfwd>

namespace tarvo::cli {

class SessaoConsulta {
public:
    // Throws when the data folder cannot be used.
    SessaoConsulta(std::ostream &saida, std::ostream &erros);

    bool Iniciar(const session::Sessao::RelatoFalha &relatar) { return sessao_.IniciarConsulta(relatar); }
    session::Sessao &Sessao() { return sessao_; }

private:
    TerminalRunView view_;
    session::Sessao sessao_;
};

} // namespace tarvo::cli
