#pragma once
// A job's commands before and after its backup ("Before", "After"): the log lines of each, the waiting strip while
// one starts and is waited for, the kept database password handed to the before-command alone as PGPASSWORD, the
// dump file made the user's own before a dump writes it, and the wait that keeps the window alive so that Cancel
// can end the command.
#include "run/ComandoExterno.h"
#include "run/RunLog.h"
#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "run/TrabalhoExecucao.h"
#include "store/JobStore.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo::run {

class EventosTrabalho {
public:
    struct Dependencias {
        store::JobStore &store;
        RunLog &log;
        RunView &view;
        RunStatusView &indicadores;
        ExecutorComandos &comandos;
        // Whether the user asked to cancel (a command the user ended is then no failure).
        std::function<bool()> cancelamentoSolicitado;
    };

    struct Resultado {
        // False when a waited-for command could not be started or ended with a failure.
        bool sucesso = true;
        // The user's cancel ended the waited-for command.
        bool finalizadoPeloUsuario = false;
    };

    explicit EventosTrabalho(Dependencias dependencias) : d_(std::move(dependencias)) {}

    Resultado Executar(const TrabalhoExecucao &trabalho, const std::string &evento);

private:
    Dependencias d_;
};

} // namespace tarvo::run
