/*
 * Computes and stores each job's next run on the job table and decides which jobs cannot be
 * scheduled. CalcularProximoBackup checks the current row's frequency fields and advances
 * DataProxBak, cut to whole seconds, through AvancarData. It then either posts the new date or
 * logs the reason through Relatar. RecalcularProximosBackups runs it over every row in physical
 * order inside one store batch. Two members hold state across calls: foraDoCalendario_ marks jobs
 * whose series left the calendar, which SemAgenda and SemAgendaEm count along with invalid fields,
 * and relatados_ keeps the reason last logged per job.
 */
#include "schedule/Agenda.h"

#include "schedule/AvancarData.h"
#include "schedule/CombinarDataHora.h"
#include "schedule/SomarPeriodo.h"

namespace tarvo::schedule {
namespace {

// Serves both as log text and as a marker: CalcularProximoBackup compares the reason against this
// exact text to tell a series leaving the calendar from bad frequency fields.
constexpr const char *kMotivoForaDoCalendario = "a próxima data passaria do ano 9999";

// Puts the job table back in next-run order however the pass ends.
class OrdemFisicaDurante {
public:
    // The constructor switches the table to physical order for the pass, so the walk's order does
    // not depend on the DataProxBak values it rewrites; the destructor switches back even if a
    // step throws.
    explicit OrdemFisicaDurante(store::JobStore &store) : store_(store) { store_.UsarOrdemFisica(true); }
    ~OrdemFisicaDurante() { store_.UsarOrdemFisica(false); }
    OrdemFisicaDurante(const OrdemFisicaDurante &) = delete;
    OrdemFisicaDurante &operator=(const OrdemFisicaDurante &) = delete;

private:
    store::JobStore &store_;
};

// The current row's fields, or those of one row by its id (without moving the current row).
struct CamposAtuais {
    const store::Table &t;
    bool Nulo(const char *campo) const { return t.IsNull(campo); }
    int32_t Inteiro(const char *campo) const { return t.AsInteger(campo); }
    std::string Texto(const char *campo) const { return t.AsString(campo); }
    platform::TDateTime Data(const char *campo) const { return t.AsDateTime(campo); }
};
struct CamposDaLinha {
    const store::Table &t;
    store::RowId linha;
    bool Nulo(const char *campo) const { return t.IsNullAt(linha, campo); }
    int32_t Inteiro(const char *campo) const { return t.AsIntegerAt(linha, campo); }
    std::string Texto(const char *campo) const { return t.AsStringAt(linha, campo); }
    platform::TDateTime Data(const char *campo) const { return t.AsDateTimeAt(linha, campo); }
};

// Works on CamposAtuais or CamposDaLinha alike, so the current row and a row given by id share one
// body. It returns the first reason found, checking the kind first: kind 0 needs a non-null
// interval above 0 ms, kind 1 needs a count above 0 and a known unit, and any other kind fails.
// For example, kind 1 with Freq_Count 0 yields "quantidade 0 não avança a data" before the unit is
// read.
template <typename Campos> std::optional<std::string> MotivoFrequenciaInvalidaEm(const Campos &c) {
    const int32_t tipo = c.Inteiro("Freq_TypeIndex");
    if (tipo == 0) {
        if (c.Nulo("Freq_TimeStep"))
            return std::string("intervalo vazio");
        const platform::TDateTime intervalo = c.Data("Freq_TimeStep");
        // An interval of 0 ms or less is rejected here, since stepping by it could never move past
        // now.
        if (platform::ToMilliseconds(intervalo) <= 0)
            return "intervalo de " + platform::FormatLongTime(intervalo) + " não avança a data";
        return std::nullopt;
    }
    if (tipo == 1) {
        const int32_t quantidade = c.Inteiro("Freq_Count");
        if (quantidade <= 0)
            return "quantidade " + std::to_string(quantidade) + " não avança a data";
        const std::string unidade = c.Texto("Freq_Unidade");
        if (!UnidadeConhecida(unidade))
            return "unidade \"" + unidade + "\" desconhecida";
        return std::nullopt;
    }
    return "tipo de frequência " + std::to_string(tipo) + " desconhecido";
}

} // namespace

Agenda::Agenda(store::JobStore &store, const platform::Clock &clock, Registro registro)
    : store_(store), clock_(clock), registro_(std::move(registro)) {}

std::optional<std::string> Agenda::MotivoFrequenciaInvalida(const store::Table &t) {
    return MotivoFrequenciaInvalidaEm(CamposAtuais{t});
}

void Agenda::CalcularProximoBackup() {
    store::Table &t = store_.Trabalhos();
    const int32_t id = t.AsInteger("IDTrabalho");

    std::optional<std::string> motivo = MotivoFrequenciaInvalida(t);
    std::optional<platform::TDateTime> proximo;
    if (!motivo) {
        // The base is cut to whole seconds first: a stored 10:00:00.750 that is already after now
        // comes back as 10:00:00.000 and is stored that way.
        const platform::TDateTime base = SegundosInteiros(t.AsDateTime("DataProxBak"));
        Passo passo;
        // Only kind 0 or 1 reaches this point, because MotivoFrequenciaInvalida returned no
        // reason.
        if (t.AsInteger("Freq_TypeIndex") == 0) {
            passo.intervalo = t.AsDateTime("Freq_TimeStep");
            proximo = AvancarData(ModoAvanco::Intervalo, passo, base, clock_);
        } else {
            passo.quantidade = t.AsInteger("Freq_Count");
            passo.unidade = t.AsString("Freq_Unidade");
            proximo = AvancarData(ModoAvanco::Unidades, passo, base, clock_);
        }
        // The fields AvancarData also rejects were already checked, so nullopt here means the
        // series would pass the year 9999.
        if (!proximo)
            motivo = kMotivoForaDoCalendario;
    }

    // A job failing on its fields is removed from foraDoCalendario_, so SemAgenda then rests on
    // the field check alone; DataProxBak stays as stored.
    if (motivo) {
        if (*motivo == kMotivoForaDoCalendario)
            foraDoCalendario_.insert(id);
        else
            foraDoCalendario_.erase(id);
        Relatar(*motivo);
        return;
    }
    // A successful computation clears both marks, so a later failure is logged again even when its
    // reason matches an earlier one.
    foraDoCalendario_.erase(id);
    relatados_.erase(id);
    GravarProximoBackup(*proximo);
}

void Agenda::RecalcularProximosBackups() {
    store::Table &t = store_.Trabalhos();
    if (!t.Active())
        return;
    // Posted before the batch opens, so a pending edit is written on its own and the pass starts
    // with no row in edit mode.
    GravarEdicaoPendente();
    // One write of Jobs.xml for the whole pass, not one per job; a kill during the pass leaves the file as it
    // was before it.
    store::JobStore::Lote lote(store_);
    {
        OrdemFisicaDurante ordem(store_);
        for (t.First(); !t.Eof(); t.Next())
            CalcularProximoBackup();
    }
    // Reached only when every row was processed without throwing, after the inner block has
    // already restored next-run order.
    lote.Concluir();
}

void Agenda::GravarEdicaoPendente() {
    store::Table &t = store_.Trabalhos();
    if (t.Active() && t.Editing())
        t.Post();
}

void Agenda::GravarProximoBackup(platform::TDateTime x) {
    store::Table &t = store_.Trabalhos();
    // Edit is called only when the row is not already editing, so a pending edit or insert is kept
    // and posted together with the new date.
    if (!t.Editing())
        t.Edit();
    t.SetDateTime("DataProxBak", x);
    t.Post();
}

// Both kinds first set the unit to days and the count to 1; no post happens here, so the caller
// stores the row.
void Agenda::DefinirAgenda(int tipo, platform::TDateTime hora) {
    store::Table &t = store_.Trabalhos();
    if (!t.Editing())
        t.Edit();
    t.SetString("Freq_Unidade", std::string(kDias));
    t.SetInteger("Freq_Count", 1);
    if (tipo == 1) {
        // Keeps only the time of day of hora: 14:30 on any day gives 52,200,000 ms, which is added
        // to today's midnight for the first run.
        const int64_t horaDoDia = platform::ToMilliseconds(hora) - platform::ToMilliseconds(DataDe(hora));
        const int64_t hoje = platform::ToMilliseconds(DataDe(clock_.Now()));
        t.SetDateTime("DataProxBak", platform::FromMilliseconds(hoje + horaDoDia));
        t.SetInteger("Freq_TypeIndex", 1);
        // Kind 1 scheduling reads only count and unit, so this one-hour interval does not affect
        // the series.
        t.SetDateTime("Freq_TimeStep", platform::EncodeTime(1, 0, 0, 0));
    } else if (tipo == 2) {
        t.SetDateTime("DataProxBak", clock_.Now());
        t.SetInteger("Freq_TypeIndex", 0);
        // The interval is stored as its long-time text and the series starts at now, so the next
        // computation moves it one interval ahead.
        t.SetString("Freq_TimeStep", platform::FormatLongTime(hora));
    }
}

bool Agenda::SemAgenda() const {
    const store::Table &t = store_.Trabalhos();
    // True for either cause: fields that fail the check now, or a job that the last computation
    // found leaving the calendar, a mark that only CalcularProximoBackup sets or clears.
    return MotivoFrequenciaInvalida(t).has_value() || foraDoCalendario_.count(t.AsInteger("IDTrabalho")) != 0;
}

bool Agenda::SemAgendaEm(store::RowId linha) const {
    const store::Table &t = store_.Trabalhos();
    return MotivoFrequenciaInvalidaEm(CamposDaLinha{t, linha}).has_value() ||
           foraDoCalendario_.count(t.AsIntegerAt(linha, "IDTrabalho")) != 0;
}

void Agenda::Relatar(const std::string &motivo) {
    const store::Table &t = store_.Trabalhos();
    const int32_t id = t.AsInteger("IDTrabalho");
    // A job is logged again only when its reason differs from the stored one, or after a success
    // erased the stored one.
    const auto ja = relatados_.find(id);
    if (ja != relatados_.end() && ja->second == motivo)
        return;
    relatados_[id] = motivo;
    // relatados_ is updated whether or not a log function is set.
    if (registro_)
        registro_("Trabalho #" + std::to_string(id) + " \"" + t.AsString("Descricao") +
                      "\" não será agendado: " + motivo + ".",
                  0);
}

} // namespace tarvo::schedule
