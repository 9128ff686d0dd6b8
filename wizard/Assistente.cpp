/*
 * Drives the wizard's state over the job store. The constructor inserts the pending job row, and
 * the page methods move through Pagina in order and check the Sistema folder. Concluir fills and
 * posts that row with its entries, while Cancelar or the destructor discards it. Every visible
 * change calls Alterado, which forwards to AoAlterar, and a set window is told to show the
 * finishing notice and busy cursor and to close. terminado_ makes Concluir and Cancelar act at
 * most once and blocks later page moves.
 */
#include "wizard/Assistente.h"

#include "platform/Autostart.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "wizard/ConfigKelt.h"
#include "wizard/TextosAssistente.h"

#include <system_error>
#include <unistd.h>

namespace tarvo::wizard {
namespace {

// Empty stays empty so no bare "/" appears; "a" becomes "a/" and "a/" stays as it is.
std::string ComBarra(const std::string &pasta) {
    return pasta.empty() || pasta.back() == '/' ? pasta : pasta + "/";
}

// A user name that cannot be read gives an empty name, so the default description then ends with
// nothing after its text.
std::string NomeUsuario() {
    try {
        return platform::UserName();
    } catch (const std::exception &) {
        return {};
    }
}

// The file manager: xdg-open found on PATH.
std::string GerenciadorArquivos() {
    // Walks PATH's entries in order and takes the first executable xdg-open, skipping empty
    // entries. With no PATH, a standard list is used.
    const std::string caminhos = platform::GetEnvOr("PATH", "/usr/local/bin:/usr/bin:/bin");
    size_t inicio = 0;
    // The <= lets the last entry, which has no ':' after it, be tried; fim then equals size and
    // inicio passes it.
    while (inicio <= caminhos.size()) {
        size_t fim = caminhos.find(':', inicio);
        if (fim == std::string::npos)
            fim = caminhos.size();
        if (fim > inicio) {
            std::filesystem::path candidato = std::filesystem::path(caminhos.substr(inicio, fim - inicio)) / "xdg-open";
            if (::access(candidato.c_str(), X_OK) == 0)
                return candidato.string();
        }
        inicio = fim + 1;
    }
    return {};
}

} // namespace

Assistente::Assistente(DependenciasAssistente dependencias)
    : d_(std::move(dependencias)), legendaHora_(kLegendaDiario), hora_(platform::EncodeTime(9, 0, 0, 0)) {
    store::Table &t = d_.store.Trabalhos();
    // The current job's id is read before Insert moves to the new row, so Cancelar can make that
    // job current again.
    if (t.Active() && !t.IsEmpty() && !t.Eof())
        trabalhoAnterior_ = t.AsInteger("IDTrabalho");
    t.Insert();
}

Assistente::~Assistente() {
    // A wizard that already concluded or cancelled does nothing. Otherwise the pending row is
    // discarded, and any exception is swallowed so the destructor never throws.
    if (terminado_)
        return;
    try {
        Cancelar();
    } catch (...) {
        // Nothing is left to report to; the row is gone with the table's next move at the latest.
    }
}

void Assistente::Alterado() {
    if (AoAlterar)
        AoAlterar();
}

void Assistente::AoMostrar() {
    store::Table &config = d_.store.Config();
    if (config.Active() && config.IsNull("autoWizard")) {
        config.Edit();
        config.SetBoolean("autoWizard", true);
    }
    Alterado();
}

bool Assistente::AutoWizard() {
    return d_.store.Config().AsBoolean("autoWizard");
}

void Assistente::DefinirAutoWizard(bool valor) {
    store::Table &config = d_.store.Config();
    config.Edit();
    config.SetBoolean("autoWizard", valor);
    config.Post();
    Alterado();
}

bool Assistente::VoltarHabilitado() const {
    return pagina_ == Pagina::Sistema || pagina_ == Pagina::Agendamento || pagina_ == Pagina::Descricao;
}

bool Assistente::AvancarHabilitado() const {
    switch (pagina_) {
    case Pagina::Sistema:
        return pastaValida_;
    case Pagina::Concluido:
        return false;
    default:
        return true;
    }
}

void Assistente::Voltar() {
    if (terminado_ || !VoltarHabilitado())
        return;
    // Pagina values are consecutive, so minus one is the previous page; VoltarHabilitado excludes
    // BoasVindas, so this never goes below the first page.
    pagina_ = static_cast<Pagina>(static_cast<int>(pagina_) - 1);
    Alterado();
}

void Assistente::Avancar() {
    if (terminado_ || !AvancarHabilitado())
        return;
    // Leaving Descricao schedules the job, passing 1 for Diario and 2 otherwise, together with the
    // chosen time.
    if (pagina_ == Pagina::Descricao)
        d_.agenda.DefinirAgenda(tipoAgenda_ == TipoAgenda::Diario ? 1 : 2, hora_);
    pagina_ = static_cast<Pagina>(static_cast<int>(pagina_) + 1);
    Alterado();
}

void Assistente::RemoverEntradasDesde(int quantas) {
    store::Table &arquivos = d_.store.Arquivos();
    if (arquivos.Editing())
        arquivos.Cancel();
    // Repeatedly walks from First to the last row and deletes it until only quantas rows remain.
    while (arquivos.RecordCount() > quantas) {
        arquivos.First();
        for (int i = 1; i < arquivos.RecordCount(); ++i)
            arquivos.Next();
        arquivos.Delete();
    }
}

void Assistente::Concluir() {
    if (terminado_ || pagina_ != Pagina::Concluido)
        return;
    // The guard shows the notice and the busy cursor at once and restores the cursor on every
    // exit, thrown errors included.
    struct Cursor {
        VisaoAssistente *visao;
        explicit Cursor(VisaoAssistente *v) : visao(v) {
            if (visao) {
                visao->MostrarAvisoFinalizando();
                visao->CursorOcupado(true);
            }
        }
        ~Cursor() {
            if (visao)
                visao->CursorOcupado(false);
        }
    } cursor(visao_);

    store::Table &t = d_.store.Trabalhos();
    store::Table &arquivos = d_.store.Arquivos();
    const Produto produto = ProdutoEfetivo();
    const run::TOrdaneParams &params = run::TOrdaneParams::Instancia();
    // The count before any change is kept so that a failure removes only the entries this call
    // added.
    const int entradasAntes = arquivos.RecordCount();
    // The id is read while the new row is current, and it is used for the password only after the
    // job is stored.
    const int32_t id = t.AsInteger("IDTrabalho");
    std::exception_ptr falhaGravacao;
    try {
        t.SetString("ArquivoSaida", MontarArquivoSaida(produto, params.Servidor));
        t.SetString("Descricao", descricao_);
        t.SetBoolean("BurnDuplicate", copiaDisco_);
        run::ConfigurarDumpOrdane(t, "Before", produto == Produto::Ordane, params, [this] {
            if (visao_)
                visao_->ProcessarEventos();
        });
        if (produto == Produto::Ordane) {
            d_.store.AdicionarEntrada(run::ArquivoDumpOrdane(), false, false, true);
            d_.store.AdicionarEntrada(ComBarra(pasta_), true, true, true);
        } else {
            d_.store.AdicionarEntrada(pasta_, true, true, true);
        }
        try {
            t.Post();
        } catch (const store::StoreError &) {
            if (t.Editing())
                throw;
            falhaGravacao = std::current_exception(); // stored in the table; its file is written again later
        }
    } catch (...) {
        // The entries belong to a job that does not exist: a later job given the same IDTrabalho would show them.
        try {
            // A cleanup error is swallowed so that the original failure is the one rethrown.
            RemoverEntradasDesde(entradasAntes);
        } catch (...) {
        }
        throw;
    }
    // Set only after the post took the row, so an error thrown earlier leaves the wizard able to
    // Concluir again or Cancelar.
    terminado_ = true;
    // Kept once the job is stored, so a wizard that fails before leaves no password for the next job that
    // receives this IDTrabalho.
    if (produto == Produto::Ordane)
        d_.store.GuardarSenhaBanco(id, params.Senha);
    if (visao_)
        visao_->Fechar();
    if (d_.ligarMonitor)
        d_.ligarMonitor();
    platform::SetAutostartEnabled(d_.tituloAplicativo, d_.executavel, true);
    if (d_.aoLigarInicioComSistema)
        d_.aoLigarInicioComSistema();
    // The held writing error surfaces only after the window closed and the monitor and start with
    // the system were switched on.
    if (falhaGravacao)
        std::rethrow_exception(falhaGravacao);
}

void Assistente::Cancelar() {
    if (terminado_)
        return;
    store::Table &t = d_.store.Trabalhos();
    // Cancel discards the inserted row; Locate then makes the job that was current before the
    // wizard the current row again.
    if (t.Editing())
        t.Cancel();
    terminado_ = true;
    if (trabalhoAnterior_)
        t.Locate("IDTrabalho", *trabalhoAnterior_);
    if (visao_)
        visao_->Fechar();
}

void Assistente::EscolherProduto(Produto produto) {
    produto_ = produto;
    DefinirPasta({});
}

void Assistente::DefinirPasta(const std::string &texto) {
    pasta_ = texto;
    Verificar(true);
}

void Assistente::DigitarPasta(const std::string &texto) {
    pasta_ = texto;
    Verificar(false);
}

void Assistente::VerificarPastaSistema() {
    Verificar(true);
}

void Assistente::Verificar(bool reescreverPasta) {
    std::error_code ec;
    if (ProdutoEfetivo() == Produto::Ordane) {
        // Each check resets the description to the product's default plus the user name, replacing
        // any text the person typed.
        descricao_ = kDescricaoOrdane + NomeUsuario();
        // An empty field stays empty: a bare "/" would name the root folder, not a choice of the person.
        if (pasta_.empty()) {
            // An empty Ordane folder clears the shared Ordane parameters, so values read from an
            // earlier folder do not reach Concluir.
            run::TOrdaneParams::Instancia() = {};
            pastaValida_ = false;
        } else {
            // The config path always uses the trailing slash, even when the field keeps the typed
            // text: "x" checks "x/" followed by the config name.
            const std::filesystem::path config = ComBarra(pasta_) + kArquivoConfigKelt;
            if (reescreverPasta)
                pasta_ = ComBarra(pasta_);
            run::TOrdaneParams::Instancia() = LerConfigKelt(config);
            pastaValida_ = ConfigKeltUtilizavel(config);
        }
    } else {
        pastaValida_ = !pasta_.empty() && std::filesystem::is_directory(pasta_, ec);
        descricao_ = kDescricaoKelt + NomeUsuario();
    }
    // The reason is chosen in order: empty field, not a directory, then a directory without a
    // usable config, which only Ordane can reach.
    if (pastaValida_)
        motivoPasta_.clear();
    else if (pasta_.empty())
        motivoPasta_ = kMotivoPastaVazia;
    else if (!std::filesystem::is_directory(pasta_, ec))
        motivoPasta_ = kMotivoPastaInexistente;
    else
        motivoPasta_ = kMotivoSemConfigKelt;
    Alterado();
}

void Assistente::EscolherAgenda(TipoAgenda tipo) {
    tipoAgenda_ = tipo;
    if (tipo == TipoAgenda::Diario) {
        legendaHora_ = kLegendaDiario;
        // Each change of schedule type resets the time to that type's default, replacing any time
        // chosen before.
        hora_ = platform::EncodeTime(9, 0, 0, 0);
    } else {
        legendaHora_ = kLegendaCronometro;
        hora_ = platform::EncodeTime(3, 0, 0, 0);
    }
    Alterado();
}

void Assistente::DefinirHora(platform::TDateTime hora) {
    hora_ = hora;
    Alterado();
}

void Assistente::DefinirDescricao(const std::string &texto) {
    descricao_ = texto;
    Alterado();
}

void Assistente::DefinirCopiaDisco(bool copia) {
    copiaDisco_ = copia;
    Alterado();
}

std::string Assistente::PastaBackup() const {
    return PastaBackupPosto().string();
}

bool Assistente::AbrirPastaBackup() const {
    // False when no xdg-open is found on PATH or the process cannot be started.
    const std::string programa = GerenciadorArquivos();
    if (programa.empty())
        return false;
    platform::ProcessStart inicio;
    inicio.program = programa;
    inicio.arguments = {PastaBackup()};
    auto processo = platform::Process::Start(inicio);
    if (!processo)
        return false;
    processo->Release(); // not waited for
    return true;
}

std::unique_ptr<Assistente> AssistenteDoInicio(DependenciasAssistente dependencias) {
    auto assistente = std::make_unique<Assistente>(std::move(dependencias));
    // With autoWizard true, the freshly inserted row is discarded through Cancelar before nullptr
    // is returned, so the destructor then does nothing.
    if (assistente->AutoWizard()) {
        assistente->Cancelar();
        return nullptr;
    }
    return assistente;
}

} // namespace tarvo::wizard
