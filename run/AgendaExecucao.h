#pragma once
// What a run needs from the schedule monitor: the reschedule step (which logs the next due time) and the
// monitoring switch.
namespace tarvo::run {

class AgendaExecucao {
public:
    virtual ~AgendaExecucao() = default;
    virtual void ReagendarTrabalhos() = 0;
    virtual void DefinirMonitoramento(bool ativo) = 0;
};

} // namespace tarvo::run
