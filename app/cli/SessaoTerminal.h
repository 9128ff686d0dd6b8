#pragma once
// The session of a headless command: the data folder (installed or portable) chosen, the session made over it
// with its views on the terminal and started as every way into the program starts it (Sessao::Iniciar), Ctrl+C
// and SIGTERM turned into the run's cancel, and the end with what could not be written said on the error output.
#include "app/cli/PedidoInterrupcao.h"
#include "app/cli/TerminalRunView.h"
#include "platform/DataFolder.h"
#include "session/Sessao.h"

#include <iosfwd>
#include <memory>

namespace tarvo::cli {

class SessaoTerminal {
public:
    // The log's lines go to `linhas`, messages and failures to `erros`.
    SessaoTerminal(std::ostream &linhas, std::ostream &erros);

    // Chooses the data folder and makes the session over it; false, with the reason on the error output, when
    // the folder cannot be used.
    bool Criar(session::Opcoes opcoes = {});
    // Sessao::Iniciar; each data file that could not be read is named on the error output (and in the log too
    // with `tambemNoLog`). Returns whether every data file was read.
    bool Iniciar(bool tambemNoLog = false);
    // What a run's "process pending events" does on the terminal: a request noted by `interrupcao` becomes the
    // run's cancel, and the burner's messages reach the log. Returns whether a request was noted.
    bool AtenderEventos(PedidoInterrupcao &interrupcao);
    // Sessao::Encerrar; false, with the reason on the error output, when the data files could not be written.
    bool Encerrar();

    session::Sessao &Sessao() { return *sessao_; }
    TerminalRunView &View() { return view_; }
    const platform::DataFolderChoice &Pasta() const { return pasta_; }

private:
    std::ostream &erros_;
    TerminalRunView view_;
    platform::DataFolderChoice pasta_;
    std::unique_ptr<session::Sessao> sessao_;
};

} // namespace tarvo::cli
