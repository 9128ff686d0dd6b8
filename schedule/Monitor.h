#pragma once
// The schedule monitor: keeps the due time ProximoDisparo, starts the scheduled run once the clock, counted in
// whole seconds, is strictly later than it, owns the reschedule step and the monitoring indicator with its
// balloons, and drives the status-bar clock.
//
// How the program plugs in (all on the main thread; session::Sessao does the wiring):
//   - The window owns a 1000 ms timer whose every tick reaches Timer1Timer (through the session), all the time. The
//   monitor keeps
//     its own on/off switch (LigarTimer): ticks while it is off do nothing (it is off from start-up until
//     the program switches it on at the end of start-up or the wizard does after creating a job, and during
//     the tick that runs a scheduled backup, so nested ticks from inside the run start nothing).
//   - The window implements MonitorView (indicator, hint, balloon, status clock). The run switches the
//     indicator's enabled state through its own view; the monitor only reads it. A program without a window
//     (the command line, the service) gives no view: the hint is still kept (Dica).
//   - The run implements ExecucaoAgendada and is handed over with SetExecucao after both exist (the run
//     library depends on this one, never the reverse). The run calls back ReagendarTrabalhos and
//     DefinirMonitoramento through ControleMonitor.
//   - Log lines go through the Registro function (RunLog::AdicionarLog).
//   - The monitor listens to the store's state changes for as long as it lives (other listeners are not
//     affected).
#include "platform/DateTime.h"
#include "schedule/Agenda.h"
#include "schedule/ExecucaoAgendada.h"
#include "schedule/MonitorView.h"
#include "schedule/Registro.h"
#include "store/JobStore.h"

#include <functional>
#include <string>

namespace tarvo::schedule {

class Monitor final : public ControleMonitor {
public:
    // `view` may be nullptr (nothing shows the indicator, the balloons or the clock).
    Monitor(store::JobStore &store, Agenda &agenda, const platform::Clock &clock, MonitorView *view, Registro registro);
    ~Monitor() override;
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    void SetExecucao(ExecucaoAgendada *execucao);

    // The tick: starts the scheduled run when due and not suspended, refreshes the clock.
    void Timer1Timer();
    void LigarTimer(bool ligado);
    bool TimerLigado() const { return timerLigado_; }
    // false while another process runs the schedule of the same data files (one scheduler per data folder):
    // the tick still refreshes the clock but starts no scheduled run, and the reschedule moves no job (the
    // process that runs the schedule moves and stores them). On by default.
    void DefinirDisparoAutomatico(bool ligado) { disparoAutomatico_ = ligado; }
    bool DisparoAutomatico() const { return disparoAutomatico_; }

    // Recomputes every job's next run (only while DisparoAutomatico; otherwise the times stay as stored), makes
    // the earliest schedulable job current, sets the due time and logs "Próximo backup (" ... ")". Does nothing
    // when the job table holds no job (or none can be scheduled).
    void ReagendarTrabalhos() override;
    void DefinirDisparo(platform::TDateTime x);
    // The due time follows the job table as it is now (the earliest job that can be scheduled, as stored) after
    // the table was read again: no job moves, nothing is written, logged or told in a balloon; the indicator's
    // hint shows the new time. Nothing changes when no job can be scheduled.
    void SeguirTabela();
    void DefinirMonitoramento(bool ativo) override;

    platform::TDateTime ProximoDisparo() const { return proximoDisparo_; }
    // The monitoring indicator's hint as last set ("Próximo backup: ..."); empty before monitoring was first on.
    const std::string &Dica() const { return dica_; }
    // The clock, in whole seconds, is past the due time: the next tick starts the scheduled run.
    bool DisparoVencido() const;
    // A run in progress, or any of the three tables in edit or insert mode.
    bool Suspenso() const;

    // The status-bar clock's date text: day, month and two-digit year, hyphen-separated ("15-03-24").
    static std::string TextoRelogioData(platform::TDateTime x);

private:
    bool TornarAtualPrimeiroAgendado();
    bool HaTrabalhos();
    void DefinirDica(); // the hint follows the due time

    store::JobStore &store_;
    Agenda &agenda_;
    const platform::Clock &clock_;
    MonitorView *view_;
    Registro registro_;
    ExecucaoAgendada *execucao_ = nullptr;
    store::Subscription escutaEstados_;
    platform::TDateTime proximoDisparo_ = 0;
    std::string dica_;
    bool timerLigado_ = false;
    bool disparoAutomatico_ = true;
};

} // namespace tarvo::schedule
