#pragma once
// The next-run computation on the job store: every job's DataProxBak moves to the first time of its series
// after now; missed runs are not made up.
//
// A job whose frequency cannot move its date forward (an empty or zero interval, a count of 0 or less, a unit
// that is none of the four, a frequency kind other than 0 and 1, a series that would pass the year 9999) is
// left unscheduled: its DataProxBak is not touched, the monitor never picks it as the job that is due, and the
// log says once which job and why (again only after the job was schedulable in between or the reason changed).
#include "platform/DateTime.h"
#include "schedule/Registro.h"
#include "store/JobStore.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace tarvo::schedule {

class Agenda {
public:
    Agenda(store::JobStore &store, const platform::Clock &clock, Registro registro);

    // Computes and stores the next run of the job table's current row (or leaves it unscheduled).
    void CalcularProximoBackup();
    // CalcularProximoBackup for every job, in the table's physical order; back to next-run order at the end.
    // A pending edit of the current job is posted (and written) first; the pass itself is one batch of the
    // store, so Jobs.xml is written once at its end. The current row is left wherever the pass ends.
    void RecalcularProximosBackups();
    // Stores a pending edit or insert of the current job (a frequency typed but not stored yet).
    void GravarEdicaoPendente();
    // Edit (unless already editing or inserting), DataProxBak = x, post.
    void GravarProximoBackup(platform::TDateTime x);
    // The wizard's schedule: tipo 1 daily at the time of day of hora, tipo 2 every interval hora; any other
    // tipo only sets the unit "Dia(s)" and the count 1. Leaves the job in edit or insert mode (no post).
    void DefinirAgenda(int tipo, platform::TDateTime hora);

    // True when the job table's current row cannot be scheduled: its frequency fields cannot advance, or the
    // last computation found its series leaving the calendar.
    bool SemAgenda() const;
    // The same for any row of the job table, by its id, without moving the current row.
    bool SemAgendaEm(store::RowId linha) const;

    // Why the current row's frequency cannot advance its date (Portuguese, for the log), or nullopt.
    static std::optional<std::string> MotivoFrequenciaInvalida(const store::Table &trabalhos);

private:
    void Relatar(const std::string &motivo);

    store::JobStore &store_;
    const platform::Clock &clock_;
    Registro registro_;
    std::map<int32_t, std::string> relatados_; // IDTrabalho -> reason already in the log
    std::set<int32_t> foraDoCalendario_;
};

} // namespace tarvo::schedule
