#pragma once
// A restore asked from the window: the files are written on worker threads while the calling thread lets the
// window process its events, shows the progress in the run's status bar panels and passes the restore's log
// lines to the run log. The run's "Cancelar" stops it (no file is begun afterwards; those under way end whole).
//
// A backup run and a restore never run at once: a restore asked during a run is refused, and so is a manual run
// asked during a restore; the schedule monitor sees a restore as a run under way and starts its due run once the
// restore has ended. Each refusal is told in the log and in the run's message box.
//
// Contract: every call comes from the thread that drives the window. The catalog must stay alive and unchanged
// until Executar returns.
#include "platform/DateTime.h"
#include "restore/Catalogo.h"
#include "restore/Restauracao.h"
#include "run/RunLog.h"
#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "schedule/ExecucaoAgendada.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

namespace tarvo::session {

class RestauracaoEmSegundoPlano final : public schedule::ExecucaoAgendada {
public:
    // `indicadores` may be nullptr (a front end without bars): the restore then shows no progress.
    RestauracaoEmSegundoPlano(run::RunLog &log, run::RunView &view, run::RunStatusView *indicadores,
                              const platform::Clock &relogio,
                              std::chrono::milliseconds intervalo = std::chrono::milliseconds(20));

    // The backup run this restore keeps apart from; the monitor reaches it through this object.
    void SetExecucao(schedule::ExecucaoAgendada *execucao) { execucao_ = execucao; }

    // Restores each request in turn; their totals added up. nullopt when refused (a run or a restore is under way).
    std::optional<restore::TotaisRestauracao> Executar(const restore::Catalogo &catalogo,
                                                       std::vector<restore::PedidoRestauracao> pedidos);
    bool EmAndamento() const { return emAndamento_; }
    // Asks the restore under way to stop; does nothing when none is.
    void Cancelar();
    // True (after telling it) when a restore is under way, so that a backup must not start now.
    bool RecusarBackup();

    // schedule::ExecucaoAgendada
    bool ExecucaoEmAndamento() const override;
    void ExecutarBackupAgendado() override;

private:
    void Recusar(const std::string &texto);

    run::RunLog &log_;
    run::RunView &view_;
    run::SilentRunStatusView semIndicadores_;
    run::RunStatusView &indicadores_;
    const platform::Clock &relogio_;
    std::chrono::milliseconds intervalo_;
    schedule::ExecucaoAgendada *execucao_ = nullptr;
    bool emAndamento_ = false;
    std::atomic<bool> cancelar_{false};
};

// Names in the log what a catalog could not read: unreadable archives and the warnings about others' archives.
void RegistrarProblemasCatalogo(run::RunLog &log, const restore::Catalogo &catalogo);

// The end of a restore in words, one line each: restored (files and MB), already in place, kept, refused, damaged,
// errors, and the files a cancel left out.
std::vector<std::string> LinhasTotaisRestauracao(const restore::TotaisRestauracao &totais);

} // namespace tarvo::session
