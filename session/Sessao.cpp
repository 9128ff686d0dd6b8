#include "session/Sessao.h"

#include "delivery/GravadorDisco.h"
#include "restore/PontosBackup.h"

namespace tarvo::session {

namespace {

schedule::Registro RegistroDe(run::RunLog &log) {
    return [&log](std::string_view mensagem, int nivel) { log.AdicionarLog(mensagem, nivel); };
}

constexpr const char *kTravaAgenda = "TarvoBackup.agenda.lock";

std::vector<std::filesystem::path> ArquivosDados(const std::filesystem::path &pasta) {
    std::vector<std::filesystem::path> arquivos;
    for (const char *nome : {"Config.xml", "Jobs.xml", "Files.xml", "Senhas.xml", "Destinos.xml"})
        arquivos.push_back(pasta / nome);
    return arquivos;
}

} // namespace

Sessao::Sessao(Opcoes opcoes, Visoes visoes)
    : relogio_(opcoes.relogio ? *opcoes.relogio : relogioSistema_), store_(opcoes.pasta),
      log_(opcoes.pasta / "TarvoBackup.log", relogio_), agenda_(store_, relogio_, RegistroDe(log_)),
      monitor_(store_, agenda_, relogio_, visoes.monitor, RegistroDe(log_)),
      verificacao_(verificador_, visoes.execucao), estados_(opcoes.pasta), registro_(opcoes.pasta),
      pasta_(opcoes.pasta), carimbo_(ArquivosDados(opcoes.pasta)) {
    store_.SetClock(&relogio_);
    log_.SetView(visoes.log);
    entregas_ = std::make_unique<delivery::EntregasReais>(log_, visoes.execucao, store_.Config(), &store_.Destinos(),
                                                          opcoes.gravadoresExtras ? std::move(*opcoes.gravadoresExtras)
                                                                                  : delivery::GravadoresDoAmbiente(),
                                                          opcoes.procurarGravadores);
    run::ExecucaoBackup::Dependencias d{store_,   log_,     visoes.execucao, arquivador_,
                                        monitor_, relogio_, entregas_.get(), {}};
    d.senhaBanco = [this](int32_t id) -> std::optional<std::string> {
        return senhaBanco_ ? senhaBanco_(id) : std::nullopt;
    };
    d.verificador = opcoes.verificarArquivos && run::VerificacaoLigada() ? &verificacao_ : nullptr;
    d.estados = &estados_;
    d.registro = &registro_;
    d.pastaReaproveitamento = opcoes.pasta;
    execucao_ = std::make_unique<run::ExecucaoBackup>(std::move(d));
    monitor_.SetExecucao(execucao_.get());
    escutaEscritas_ = store_.Listen([this](store::Table &, store::TableEvent evento) {
        if (evento == store::TableEvent::RowsChanged)
            escritaPropria_ = true;
    });
    // The network work stops on the run's "Cancelar" (also what a termination signal becomes during a run) and
    // once the session is ending (the report mailed after a run, when the program is asked to end then).
    entregas_->SetCancelamento([this] { return encerrada_ || execucao_->CancelamentoSolicitado(); });
}

Sessao::~Sessao() {
    monitor_.SetExecucao(nullptr);
    try {
        Encerrar();
    } catch (...) {
        // The end of the program has nobody left to report to.
    }
    log_.SetView(nullptr);
}

const std::vector<store::JobStore::FalhaAbertura> &Sessao::AbrirArquivosDados() {
    store_.AbrirArquivosDados(true);
    for (const std::string &aviso : store_.AvisosAbertura())
        log_.AdicionarLog(aviso, 0);
    carimbo_.Registrar();
    return store_.FalhasAbertura();
}

void Sessao::RecarregarArquivosDados() {
    const auto lista = store_.Recarregar();
    std::string falhas;
    for (const auto &falha : lista)
        falhas += falha.Texto() + "\n";
    if (falhas != ultimaFalhaRecarga_) {
        for (const auto &falha : lista)
            log_.AdicionarLog(falha.Texto(), 0);
    }
    ultimaFalhaRecarga_ = falhas;
    monitor_.SeguirTabela(); // a job another process ran and moved is not due here at its old time
}

void Sessao::FecharArquivosDados() {
    store_.AbrirArquivosDados(false);
}

void Sessao::ProtegerSenhasEmClaro() {
    for (const auto &protecao : {store_.ProtegerSenhasEmClaro(), store_.ProtegerChavesDestinosEmClaro()}) {
        const std::string texto = protecao.Texto();
        if (!texto.empty())
            log_.AdicionarLog(texto, 0);
    }
    carimbo_.Registrar(); // what was written here is this process's own
}

bool Sessao::AssumirAgendamento() {
    if (!travaAgenda_.Held()) {
        try {
            travaAgenda_ = platform::FileLock::TryAcquire(pasta_ / kTravaAgenda);
        } catch (const std::exception &) {
            // A folder the lock cannot be made in: the schedule is not taken, and the caller says so.
        }
    }
    monitor_.DefinirDisparoAutomatico(travaAgenda_.Held());
    return travaAgenda_.Held();
}

bool Sessao::RelerArquivosAlterados() {
    if (execucao_->ExecucaoEmAndamento() || store_.EmEdicao() || !carimbo_.Mudou())
        return false;
    RecarregarArquivosDados(); // merges what others wrote, keeping what this process changed; the due time follows
    // A job already due is left to the next tick, whose run moves every job on: moving the overdue jobs now would
    // pass over the occurrence whose second came while another process was writing the files.
    if (AgendamentoProprio() && !monitor_.DisparoVencido())
        ReagendarTrabalhos();
    carimbo_.Registrar();
    return true;
}

void Sessao::Tique() {
    entregas_->Gravador().DespacharEventos();
    monitor_.Timer1Timer();
    RegistrarEscritasProprias();
}

void Sessao::ReagendarTrabalhos() {
    monitor_.ReagendarTrabalhos();
    RegistrarEscritasProprias();
}

// Only after this process changed rows (every post writes its file at once): a file that changed while nothing
// here was written is another process's change, and must still be seen by RelerArquivosAlterados.
void Sessao::RegistrarEscritasProprias() {
    if (!escritaPropria_)
        return;
    escritaPropria_ = false;
    carimbo_.Registrar();
}

void Sessao::ListarGravadores() {
    entregas_->Gravador().ListarGravadores();
}

void Sessao::LigarMonitoramento() {
    monitor_.DefinirMonitoramento(true);
    monitor_.LigarTimer(true);
}

void Sessao::PassosIniciais() {
    ReagendarTrabalhos();
    ListarGravadores();
    LigarMonitoramento();
}

run::FimExecucao Sessao::IniciarTrabalhoAtual() {
    const run::FimExecucao fim = execucao_->btnIniciarClick();
    RegistrarEscritasProprias();
    return fim;
}

void Sessao::CancelarPrincipal() {
    execucao_->dxbrlrgbtn11Click();
}

void Sessao::CancelarRapido() {
    execucao_->dxBarButton10Click();
}

void Sessao::TestarEvento(const std::string &evento) {
    execucao_->ExecutarEvento(evento);
}

void Sessao::EnviarRelatorioAgora() {
    entregas_->EnviarRelatorioEmail();
}

void Sessao::Encerrar() {
    if (encerrada_)
        return;
    encerrada_ = true;
    monitor_.LigarTimer(false);
    entregas_->AguardarGravacoes();
    FecharArquivosDados();
}

std::optional<std::vector<restore::PontoBackup>> Sessao::PontosDoTrabalho(int32_t idTrabalho) {
    store::Table &trabalhos = store_.Trabalhos();
    if (!trabalhos.Active())
        return std::nullopt;
    std::optional<std::string> arquivoSaida;
    for (int i = 0; i < trabalhos.RecordCount() && !arquivoSaida; ++i) {
        const store::RowId linha = trabalhos.RowAt(i);
        if (trabalhos.AsIntegerAt(linha, "IDTrabalho") == idTrabalho)
            arquivoSaida = trabalhos.AsStringAt(linha, "ArquivoSaida");
    }
    if (!arquivoSaida)
        return std::nullopt;
    std::vector<run::ExecucaoRegistrada> execucoes;
    try {
        execucoes = registro_.Ler();
    } catch (const std::exception &e) {
        log_.AdicionarLog(std::string("Aviso: registro das execuções ignorado: ") + e.what(), 0);
    }
    return restore::ListarPontos(*arquivoSaida, idTrabalho, execucoes);
}

restore::Catalogo Sessao::LerCatalogo(std::vector<restore::PontoBackup> pontos, std::optional<uint32_t> soPonto) {
    restore::Catalogo catalogo = restore::Catalogo::Ler(std::move(pontos), {}, soPonto);
    for (const restore::ArquivoIlegivel &ilegivel : catalogo.Ilegiveis())
        log_.AdicionarLog("Backup ilegível: " + ilegivel.arquivo + " (" + ilegivel.motivo + ")", 0);
    for (const restore::AvisoArquivo &aviso : catalogo.Avisos())
        log_.AdicionarLog("Aviso: " + aviso.arquivo + ": " + aviso.aviso, 1);
    return catalogo;
}

std::optional<restore::Catalogo> Sessao::CatalogoDoTrabalho(int32_t idTrabalho) {
    std::optional<std::vector<restore::PontoBackup>> pontos = PontosDoTrabalho(idTrabalho);
    if (!pontos)
        return std::nullopt;
    return LerCatalogo(std::move(*pontos));
}

restore::TotaisRestauracao Sessao::Restaurar(const restore::Catalogo &catalogo,
                                             const restore::PedidoRestauracao &pedido) {
    return restore::Restaurar(catalogo, pedido,
                              [this](const std::string &mensagem, int nivel) { log_.AdicionarLog(mensagem, nivel); });
}

} // namespace tarvo::session
