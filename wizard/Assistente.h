#pragma once
// The backup wizard without its window: five pages (welcome, the three steps, done) that create one complete
// job for the Ordane database or the Kelt folder. The window (wizard/janela) shows this state and forwards the
// person's actions; tests drive it directly.
//
// Life of the new job: creating the wizard inserts a job row (the store gives it its new-job values), which
// stays pending until Concluir posts it or Cancelar discards it. A wizard destroyed otherwise (the window's
// close button, an error) discards it as Cancelar does: a pending row that nobody will post would block the
// schedule monitor and be lost anyway.
#include "platform/DateTime.h"
#include "run/DumpOrdane.h"
#include "schedule/Agenda.h"
#include "store/JobStore.h"
#include "wizard/PastaBackup.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvo::wizard {

enum class Pagina { BoasVindas, Sistema, Agendamento, Descricao, Concluido };
enum class TipoAgenda { Diario, Cronometro };

// What the finishing step shows; the window implements it.
class VisaoAssistente {
public:
    virtual ~VisaoAssistente() = default;
    // The red notice "Finalizando, aguarde...", painted at once.
    virtual void MostrarAvisoFinalizando() = 0;
    virtual void CursorOcupado(bool ocupado) = 0;
    // Lets the window handle its pending events (during the search for pg_dump).
    virtual void ProcessarEventos() = 0;
    virtual void Fechar() = 0;
};

struct DependenciasAssistente {
    store::JobStore &store;
    schedule::Agenda &agenda;                      // DefinirAgenda of the new job
    std::string tituloAplicativo;                  // names the start-with-the-system entry
    std::filesystem::path executavel;              // what that entry starts
    std::function<void()> ligarMonitor;            // switches the schedule monitor's timer on
    std::function<void()> aoLigarInicioComSistema; // checks the tray menu item "Iniciar junto com o Windows"
};

class Assistente {
public:
    // Window creation: step 2's caption "Horário de início:" and time 09:00, and the new job row inserted.
    // Throws store::StoreError when the job table cannot take a row (its file could not be read).
    explicit Assistente(DependenciasAssistente dependencias);
    ~Assistente();
    Assistente(const Assistente &) = delete;
    Assistente &operator=(const Assistente &) = delete;

    void SetVisao(VisaoAssistente *visao) { visao_ = visao; }
    // Called after every change of what the window shows.
    std::function<void()> AoAlterar;

    // Showing: an autoWizard without a value becomes true, left in edit; the next post of the settings row
    // (at the latest when the job row is posted or discarded) saves it.
    void AoMostrar();
    bool AutoWizard();
    // The welcome page's check box: saved at once.
    void DefinirAutoWizard(bool valor);

    Pagina PaginaAtual() const { return pagina_; }
    bool VoltarHabilitado() const;
    bool AvancarHabilitado() const;
    bool ConcluidoVisivel() const { return pagina_ != Pagina::BoasVindas; }
    bool ConcluidoHabilitado() const { return pagina_ == Pagina::Concluido; }
    bool CancelarVisivel() const { return pagina_ != Pagina::Concluido; }
    void Voltar();
    // On step 3 this sets the job's schedule (DefinirAgenda) before the last page.
    void Avancar();
    // ConcluirAssistente: stores the job, its entries and its password, switches the monitor and start with
    // the system on. Errors propagate; the job row then stays pending (or stored, when only writing its file
    // failed), and the entries this call added are taken away again.
    void Concluir();
    // Discards the pending job row and puts the job that was current before back as the current row.
    void Cancelar();
    bool Terminado() const { return terminado_; }

    // Step 1. No product is chosen at first; until Ordane is, the wizard treats the choice as Kelt.
    std::optional<Produto> ProdutoEscolhido() const { return produto_; }
    void EscolherProduto(Produto produto); // clears the folder field
    const std::string &Pasta() const { return pasta_; }
    // Why the folder cannot be used (empty when it can): shown under the field.
    const std::string &MotivoPasta() const { return motivoPasta_; }
    // The folder field changed (a chosen folder, a pasted text): VerificarPastaSistema, which for Ordane
    // writes the folder back with its trailing '/'.
    void DefinirPasta(const std::string &texto);
    // A text being typed: checked the same way but left as typed (a '/' appended at every key would make
    // typing a path impossible); DefinirPasta follows when the field is left.
    void DigitarPasta(const std::string &texto);
    void VerificarPastaSistema();

    // Step 2.
    TipoAgenda Agenda() const { return tipoAgenda_; }
    void EscolherAgenda(TipoAgenda tipo); // Diário: 09:00; Cronômetro: 03:00
    const std::string &LegendaHora() const { return legendaHora_; }
    platform::TDateTime Hora() const { return hora_; } // a time of day (fraction of a day)
    void DefinirHora(platform::TDateTime hora);

    // Step 3.
    const std::string &Descricao() const { return descricao_; }
    void DefinirDescricao(const std::string &texto);
    bool CopiaDisco() const { return copiaDisco_; }
    void DefinirCopiaDisco(bool copia);
    // The folder link's text: the backup folder.
    std::string PastaBackup() const;
    // The link: starts the file manager on that folder, without waiting; false when it cannot be started.
    bool AbrirPastaBackup() const;

private:
    void Verificar(bool reescreverPasta);
    Produto ProdutoEfetivo() const { return produto_.value_or(Produto::Kelt); }
    void Alterado();
    void RemoverEntradasDesde(int quantas);

    DependenciasAssistente d_;
    VisaoAssistente *visao_ = nullptr;
    Pagina pagina_ = Pagina::BoasVindas;
    std::optional<int32_t> trabalhoAnterior_;
    bool terminado_ = false;
    std::optional<Produto> produto_;
    std::string pasta_;
    bool pastaValida_ = false;
    std::string motivoPasta_;
    TipoAgenda tipoAgenda_ = TipoAgenda::Diario;
    std::string legendaHora_;
    platform::TDateTime hora_ = 0;
    std::string descricao_;
    bool copiaDisco_ = false;
};

// The wizard of a normal start: created (which inserts the new job row); when autoWizard is true the row is
// discarded at once and nullptr returned, otherwise the wizard to show.
std::unique_ptr<Assistente> AssistenteDoInicio(DependenciasAssistente dependencias);

} // namespace tarvo::wizard
