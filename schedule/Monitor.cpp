/*
 * Runs the schedule monitor: the once-a-second tick, the due time, and the monitoring indicator.
 * Timer1Timer starts ExecutarBackupAgendado only when automatic firing is on, the due time has
 * passed, nothing runs or edits, and a schedulable job can be made current. The monitor's own
 * switch stays off during that run. ReagendarTrabalhos recomputes jobs through Agenda, makes the
 * earliest current, and resets the due time; SeguirTabela only follows the stored dates. The store
 * listener and DefinirMonitoramento keep the indicator, hint and balloons in step with edit mode.
 */
#include "schedule/Monitor.h"

#include "schedule/CombinarDataHora.h"

#include <cstdio>
#include <optional>

namespace tarvo::schedule {
namespace {

const std::string kTextoDesativado = "\rO sistema entrou em modo de edição \rou está efetuando um backup.\r\r"
                                     "Os agendamentos não estão sendo monitorados.";

// Switches the monitor's timer back on however the tick ends.
class ReligarTimer {
public:
    explicit ReligarTimer(Monitor &monitor) : monitor_(monitor) {}
    // Restores the switch on every exit from the tick, including an exception from the run, so the
    // monitor does not stay off after a failed scheduled backup.
    ~ReligarTimer() { monitor_.LigarTimer(true); }
    ReligarTimer(const ReligarTimer &) = delete;
    ReligarTimer &operator=(const ReligarTimer &) = delete;

private:
    Monitor &monitor_;
};

} // namespace

Monitor::Monitor(store::JobStore &store, Agenda &agenda, const platform::Clock &clock, MonitorView *view,
                 Registro registro)
    : store_(store), agenda_(agenda), clock_(clock), view_(view), registro_(std::move(registro)) {
    // Each state change of any table turns monitoring off while that table is editing and back on
    // when it leaves edit mode.
    escutaEstados_ = store_.Listen([this](store::Table &tabela, store::TableEvent evento) {
        if (evento != store::TableEvent::StateChanged)
            return;
        DefinirMonitoramento(!tabela.Editing());
    });
}

Monitor::~Monitor() = default;

void Monitor::SetExecucao(ExecucaoAgendada *execucao) {
    execucao_ = execucao;
}

void Monitor::LigarTimer(bool ligado) {
    timerLigado_ = ligado;
}

bool Monitor::Suspenso() const {
    return (execucao_ && execucao_->ExecucaoEmAndamento()) || store_.EmEdicao();
}

void Monitor::Timer1Timer() {
    // Ticks while switched off return at once, which also keeps ticks nested inside the run from
    // starting a second run.
    if (!timerLigado_)
        return;
    ReligarTimer religar(*this);

    // The conditions short-circuit in order, so TornarAtualPrimeiroAgendado, which moves the
    // current row, runs only after the other checks pass.
    if (disparoAutomatico_ && DisparoVencido() && !Suspenso() && execucao_ && TornarAtualPrimeiroAgendado()) {
        // Switched off before the run so nested ticks do nothing; religar turns it back on when
        // this tick ends.
        LigarTimer(false);
        execucao_->ExecutarBackupAgendado();
    }

    if (view_) {
        const platform::TDateTime relogio = clock_.Now();
        view_->AtualizarRelogio(TextoRelogioData(relogio), platform::FormatLongTime(relogio));
    }
}

void Monitor::ReagendarTrabalhos() {
    if (!HaTrabalhos())
        return;
    // Without automatic firing, the stored dates are kept and only a pending edit is posted.
    if (disparoAutomatico_)
        agenda_.RecalcularProximosBackups();
    else
        agenda_.GravarEdicaoPendente();
    if (!TornarAtualPrimeiroAgendado())
        return;
    // The current row is now the earliest schedulable job, so its DataProxBak becomes the due
    // time; DefinirDisparo turns monitoring off and on around the change to refresh the indicator
    // and balloons.
    DefinirDisparo(store_.Trabalhos().AsDateTime("DataProxBak"));
    if (registro_)
        registro_("Próximo backup (" + TextoDataHora(proximoDisparo_) + ")", 0);
}

void Monitor::DefinirDisparo(platform::TDateTime x) {
    DefinirMonitoramento(false);
    proximoDisparo_ = x;
    DefinirMonitoramento(true);
}

// The clock counts in whole seconds here: due at 10:00:00, the tick at 10:00:00.4 is not yet later.
bool Monitor::DisparoVencido() const {
    return platform::ToMilliseconds(SegundosInteiros(clock_.Now())) > platform::ToMilliseconds(proximoDisparo_);
}

void Monitor::SeguirTabela() {
    if (!HaTrabalhos())
        return;
    const store::Table &t = store_.Trabalhos();
    std::optional<int64_t> primeiro;
    // Scans every row by position without moving the current row, skipping unschedulable ones; an
    // unchanged minimum leaves the due time and hint untouched.
    for (int i = 0; i < t.RecordCount(); ++i) {
        const store::RowId linha = t.RowAt(i);
        if (agenda_.SemAgendaEm(linha))
            continue;
        const int64_t x = platform::ToMilliseconds(t.AsDateTimeAt(linha, "DataProxBak"));
        if (!primeiro || x < *primeiro)
            primeiro = x;
    }
    if (!primeiro || *primeiro == platform::ToMilliseconds(proximoDisparo_))
        return;
    proximoDisparo_ = platform::FromMilliseconds(*primeiro);
    DefinirDica();
}

void Monitor::DefinirDica() {
    dica_ = "Próximo backup: " + TextoDataHora(proximoDisparo_);
    if (view_)
        view_->DefinirDicaIndicador(dica_);
}

void Monitor::DefinirMonitoramento(bool ativo) {
    if (view_)
        view_->MarcarIndicadorMonitoramento(ativo);
    if (ativo)
        DefinirDica();
    if (!view_)
        return;
    // The Desativado balloon shows only while the indicator is enabled; the Ativado balloon needs
    // at least one job in the table.
    if (!ativo && view_->IndicadorMonitoramentoHabilitado())
        view_->MostrarBalao("Desativado", kTextoDesativado);
    if (ativo && HaTrabalhos())
        view_->MostrarBalao("Ativado", "Sistema entrou em monitoramento.\r\rPróximo backup agendado para " +
                                           TextoDataHora(proximoDisparo_));
}

std::string Monitor::TextoRelogioData(platform::TDateTime x) {
    const platform::DateParts p = platform::DecodeDateTime(x);
    char texto[16];
    // Each part is taken modulo 100 to keep two digits, so a four-digit year shows only its last
    // two.
    std::snprintf(texto, sizeof texto, "%02d-%02d-%02d", p.day % 100, p.month % 100, p.year % 100);
    return texto;
}

bool Monitor::HaTrabalhos() {
    const store::Table &t = store_.Trabalhos();
    return t.Active() && !t.IsEmpty();
}

// The job that is due is the earliest in next-run order that can be scheduled at all; whatever job the
// user selected in the list meanwhile does not count. When no job can be scheduled, the selection is put
// back, since the tick keeps looking every second.
bool Monitor::TornarAtualPrimeiroAgendado() {
    store::Table &t = store_.Trabalhos();
    if (!t.Active())
        return false;
    const bool vazia = t.IsEmpty();
    // The selected id is remembered so it can be restored when no job qualifies; for an empty
    // table, 0 is stored and Locate is skipped.
    const int32_t selecionado = vazia ? 0 : t.AsInteger("IDTrabalho");
    // In next-run order, the first schedulable row met is the earliest one.
    store_.UsarOrdemFisica(false);
    for (t.First(); !t.Eof(); t.Next()) {
        if (!agenda_.SemAgenda())
            return true;
    }
    if (!vazia)
        t.Locate("IDTrabalho", selecionado);
    return false;
}

} // namespace tarvo::schedule
