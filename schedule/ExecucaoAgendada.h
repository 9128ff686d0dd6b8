#pragma once
// How the monitor reaches the run without depending on it: the run implements this interface (in run/) and
// the program hands it to Monitor::SetExecucao.
namespace tarvo::schedule {

class ExecucaoAgendada {
public:
    virtual ~ExecucaoAgendada() = default;

    // True while a run body executes (manual or scheduled); the monitor then starts nothing.
    virtual bool ExecucaoEmAndamento() const = 0;

    // The scheduled run of the job table's current row (the monitor has made the due job current). Returns
    // when the run has ended; it reports its own errors to the user and ends with ReagendarTrabalhos, which
    // sets the next due time.
    virtual void ExecutarBackupAgendado() = 0;
};

// What the run and the window call on the monitor; Monitor implements it, tests of the run may fake it.
class ControleMonitor {
public:
    virtual ~ControleMonitor() = default;
    virtual void ReagendarTrabalhos() = 0;
    virtual void DefinirMonitoramento(bool ativo) = 0;
};

} // namespace tarvo::schedule
