/*
 * Builds and wires the session's objects once, then turns the program's intents into calls on
 * them: opening and re-reading the data files, the tick, manual runs, cancels, the update step,
 * the end, and the restore side's catalogs. The monitor reaches the backup run only through
 * restauracao_, so every scheduled start passes the restore's check. A store listener flags this
 * process's own row writes, so the files' stamp is refreshed after them and any other change is
 * taken as another process's, read again by RelerArquivosAlterados. Encerrar closes the tables
 * only when no run or restore is in progress.
 */
#include "session/Sessao.h"

#include "delivery/ConfiguracaoDestino.h"
#include "delivery/GravadorDisco.h"
#include "platform/VersaoPrograma.h"
#include "restore/PontosBackup.h"
#include "run/NomeArquivoBackup.h"
#include "session/CopiasS3.h"

namespace tarvo::session {

namespace {

// Adapts the run log to the schedule's callback; the lambda holds a reference, and log_ is
// declared before agenda_ and monitor_, so it outlives them.
schedule::Registro RegistroDe(run::RunLog &log) {
    return [&log](std::string_view mensagem, int nivel) { log.AdicionarLog(mensagem, nivel); };
}

constexpr const char *kTravaAgenda = "TarvoBackup.agenda.lock";

// The five data files whose change stamp carimbo_ watches, all in the data folder.
std::vector<std::filesystem::path> ArquivosDados(const std::filesystem::path &pasta) {
    std::vector<std::filesystem::path> arquivos;
    for (const char *nome : {"Config.xml", "Jobs.xml", "Files.xml", "Senhas.xml", "Destinos.xml"})
        arquivos.push_back(pasta / nome);
    return arquivos;
}

} // namespace

// The initializers run in declaration order: relogioSistema_ comes first, so a null clock can fall
// back to it before store_ and log_ use relogio_.
Sessao::Sessao(Opcoes opcoes, Visoes visoes)
    : relogio_(opcoes.relogio ? *opcoes.relogio : relogioSistema_), store_(opcoes.pasta),
      log_(opcoes.pasta / "TarvoBackup.log", relogio_), agenda_(store_, relogio_, RegistroDe(log_)),
      monitor_(store_, agenda_, relogio_, visoes.monitor, RegistroDe(log_)),
      verificacao_(verificador_, visoes.execucao), estados_(opcoes.pasta), registro_(opcoes.pasta),
      restauracao_(log_, visoes.execucao, visoes.indicadores, relogio_), pasta_(opcoes.pasta),
      carimbo_(ArquivosDados(opcoes.pasta)), definirPrioridade_(std::move(opcoes.definirPrioridade)) {
    store_.SetClock(&relogio_);
    log_.SetView(visoes.log);
    // Without explicit extra drives, the file-backed drives come from GravadoresDoAmbiente.
    entregas_ = std::make_unique<delivery::EntregasReais>(
        log_, visoes.execucao, visoes.indicadores, store_.Config(), &store_.Destinos(),
        opcoes.gravadoresExtras ? std::move(*opcoes.gravadoresExtras) : delivery::GravadoresDoAmbiente(),
        opcoes.procurarGravadores);
    // Every dependency is a member built above; the run is made after entregas_ so it can hold its
    // pointer.
    run::ExecucaoBackup::Dependencias d{store_,   log_,     visoes.execucao, arquivador_,
                                        monitor_, relogio_, comandos_,       entregas_.get()};
    // The archive check is handed over only when both the option and VerificacaoLigada() allow it;
    // nullptr means no check.
    d.verificador = opcoes.verificarArquivos && run::VerificacaoLigada() ? &verificacao_ : nullptr;
    d.estados = &estados_;
    d.registro = &registro_;
    d.indicadores = visoes.indicadores;
    d.pastaReaproveitamento = opcoes.pasta;
    execucao_ = std::make_unique<run::ExecucaoBackup>(std::move(d));
    // The restore knows the run and the monitor knows only the restore, so neither a run nor a
    // restore starts under the other.
    restauracao_.SetExecucao(execucao_.get());
    monitor_.SetExecucao(&restauracao_);
    // Any RowsChanged event marks an own write; RegistrarEscritasProprias later refreshes the
    // stamp and clears the mark.
    escutaEscritas_ = store_.Listen([this](store::Table &, store::TableEvent evento) {
        if (evento == store::TableEvent::RowsChanged)
            escritaPropria_ = true;
    });
    // The network work stops on the run's "Cancelar" (also what a termination signal becomes during a run) and
    // once the session is ending (the report mailed after a run, when the program is asked to end then).
    entregas_->SetCancelamento([this] { return encerrada_ || execucao_->CancelamentoSolicitado(); });
}

Sessao::~Sessao() {
    // Unhooked first, so nothing from the monitor reaches the restore or the run while the rest is
    // torn down.
    monitor_.SetExecucao(nullptr);
    try {
        Encerrar();
    } catch (...) {
        // The end of the program has nobody left to report to.
    }
    log_.SetView(nullptr);
}

// The priority step comes after the files are opened and their clear passwords protected; its own
// result does not affect what Iniciar returns.
bool Sessao::Iniciar(const RelatoFalha &relatar) {
    const bool lidos = AbrirRelatando(relatar);
    ProtegerSenhasEmClaro();
    if (definirPrioridade_)
        definirPrioridade_();
    return lidos;
}

bool Sessao::IniciarConsulta(const RelatoFalha &relatar) {
    // Read-only mode is set before opening, so this start rewrites nothing kept in the clear.
    store_.DefinirSomenteConsulta(true);
    return AbrirRelatando(relatar);
}

bool Sessao::AbrirRelatando(const RelatoFalha &relatar) {
    const std::vector<store::JobStore::FalhaAbertura> &falhas = AbrirArquivosDados();
    if (relatar) {
        for (const auto &falha : falhas)
            relatar(falha);
    }
    return falhas.empty();
}

const std::vector<store::JobStore::FalhaAbertura> &Sessao::AbrirArquivosDados() {
    // The stamp is taken after opening, so the files as read now count as already seen.
    store_.AbrirArquivosDados(true);
    for (const std::string &aviso : store_.AvisosAbertura())
        log_.AdicionarLog(aviso, 0);
    carimbo_.Registrar();
    return store_.FalhasAbertura();
}

void Sessao::RecarregarArquivosDados() {
    // The failures are joined into one text and logged only when it differs from the last
    // reload's: a file that stays unreadable is named once, and a reload with no failures resets
    // the text, so a later failure is named again.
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
    // Both protections always run; each logs its text only when it has one.
    for (const auto &protecao : {store_.ProtegerSenhasEmClaro(), store_.ProtegerChavesDestinosEmClaro()}) {
        const std::string texto = protecao.Texto();
        if (!texto.empty())
            log_.AdicionarLog(texto, 0);
    }
    carimbo_.Registrar(); // what was written here is this process's own
}

bool Sessao::AssumirAgendamento() {
    // A lock already held is kept; otherwise each call tries again, and a throw counts as not
    // taken. Automatic starts follow the lock either way.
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
    // Returns false without reading during a run, during an edit, or when the stamp shows no
    // change since the last Registrar.
    if (execucao_->ExecucaoEmAndamento() || store_.EmEdicao() || !carimbo_.Mudou())
        return false;
    RecarregarArquivosDados(); // merges what others wrote, keeping what this process changed; the due time follows
    // A job already due is left to the next tick, whose run moves every job on: moving the overdue jobs now would
    // pass over the occurrence whose second came while another process was writing the files.
    if (AgendamentoProprio() && !monitor_.DisparoVencido())
        ReagendarTrabalhos();
    // Taken after the reload and any rescheduling, so what this call wrote is not seen as another
    // process's change next time.
    carimbo_.Registrar();
    return true;
}

void Sessao::Tique(bool agendamentoPausado) {
    DespacharEventosGravador();
    // The burner's messages are dispatched even while the schedule is paused; only the monitor's
    // tick and the stamp refresh are skipped.
    if (agendamentoPausado)
        return;
    monitor_.Timer1Timer();
    // A scheduled run inside the tick may have written rows; the stamp is refreshed only if it
    // did.
    RegistrarEscritasProprias();
}

void Sessao::DespacharEventosGravador() {
    entregas_->Gravador().DespacharEventos();
}

void Sessao::ReagendarTrabalhos() {
    monitor_.ReagendarTrabalhos();
    // Rescheduling writes the jobs' rows, so the stamp is refreshed afterwards.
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

run::ResultadoExecucao Sessao::IniciarTrabalhoAtual() {
    // A restore under way refuses the run, already logged by RecusarBackup, and the run reports as
    // an error without starting.
    if (restauracao_.RecusarBackup())
        return run::ResultadoExecucao{.erro = true};
    const run::FimExecucao fim = execucao_->btnIniciarClick();
    RegistrarEscritasProprias();
    run::ResultadoExecucao resultado = execucao_->Resultado();
    // An end of Erro marks the result as an error even when Resultado did not.
    resultado.erro = resultado.erro || fim == run::FimExecucao::Erro;
    return resultado;
}

std::optional<run::ResultadoExecucao> Sessao::ExecutarTrabalho(int32_t idTrabalho) {
    store::Table &trabalhos = store_.Trabalhos();
    // Locate makes the found row current, which IniciarTrabalhoAtual then runs; a closed table or
    // unknown id gives nullopt.
    if (!trabalhos.Active() || !trabalhos.Locate("IDTrabalho", idTrabalho))
        return std::nullopt;
    if (trabalhos.AsBoolean("BurnDuplicate"))
        ListarGravadores();
    return IniciarTrabalhoAtual();
}

void Sessao::CancelarPrincipal() {
    // While a restore is under way the main Cancel goes to it alone; otherwise to the run's main
    // Cancel toggle.
    if (restauracao_.EmAndamento()) {
        restauracao_.Cancelar();
        return;
    }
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

update::ResultadoAtualizacao Sessao::IniciarAtualizacao(const std::filesystem::path &executavel, bool instalado,
                                                        update::ConfiguracaoAtualizacao configuracao) {
    update::AmbienteAtualizacao ambiente;
    ambiente.executavel = executavel;
    ambiente.instalado = instalado;
    ambiente.versao = platform::VersaoPrograma();
    ambiente.configuracao = std::move(configuracao);
    atualizacao_ = std::make_unique<update::AtualizacaoPartida>(std::move(ambiente));
    const update::ResultadoAtualizacao resultado = atualizacao_->Iniciar();
    // The lines of a step that ran here. A check in the background is left to the caller's polls: taking its
    // news now could take (and lose) an outcome that came before this returned.
    if (!atualizacao_->EmAndamento())
        AcompanharAtualizacao();
    return resultado;
}

update::NovidadesAtualizacao Sessao::AcompanharAtualizacao() {
    // Nothing to report before IniciarAtualizacao created the step.
    if (!atualizacao_)
        return {};
    update::NovidadesAtualizacao novidades = atualizacao_->Retirar();
    for (const std::string &linha : novidades.linhas)
        log_.AdicionarLog(linha, 1);
    return novidades;
}

Encerramento Sessao::Encerrar() {
    // Later calls after the end answer done at once.
    if (encerrada_)
        return {true};
    if (restauracao_.EmAndamento() || execucao_->EmExecucao()) {
        // Closing the tables under a run or a restore would break it: it is asked to cancel, and the end comes
        // after it.
        if (restauracao_.EmAndamento() || !execucao_->CancelamentoSolicitado())
            CancelarPrincipal();
        return {false, Encerramento::kEsperaCancelamento};
    }
    // Set before the rest, so the deliveries' cancel callback sees the end; then the update check
    // is interrupted, the tick stopped, a disc copy still writing awaited, and the tables closed,
    // which may throw.
    encerrada_ = true;
    atualizacao_.reset(); // a check still asking the network is interrupted
    monitor_.LigarTimer(false);
    entregas_->AguardarGravacoes();
    FecharArquivosDados();
    return {true};
}

wizard::DependenciasAssistente Sessao::DependenciasAssistente(std::string tituloAplicativo,
                                                              std::filesystem::path executavel,
                                                              std::function<void()> aoLigarInicioComSistema) {
    // The wizard's tick hook only switches the monitor's timer on.
    return {store_,
            agenda_,
            std::move(tituloAplicativo),
            std::move(executavel),
            [this] { monitor_.LigarTimer(true); },
            std::move(aoLigarInicioComSistema)};
}

std::vector<std::string> Sessao::DestinosAtivos() {
    std::vector<std::string> ativos;
    // A closed Destinos table gives an empty list.
    if (!store_.Destinos().Active())
        return ativos;
    for (const delivery::ConfiguracaoDestino &destino : delivery::LerDestinos(store_.Destinos()))
        if (destino.ativo)
            ativos.push_back(destino.Descricao());
    return ativos;
}

std::string Sessao::TestarConexaoDestino(store::RowId linha) {
    // The target's settings are read from row linha of the table at the moment of the test.
    return entregas_->TestarConexaoDestino(delivery::LerDestino(store_.Destinos(), linha)).texto;
}

std::vector<std::string> Sessao::Gravadores() {
    return entregas_->Gravador().Unidades();
}

void Sessao::SelecionarGravador(const std::string &gravador) {
    if (gravador != entregas_->Gravador().UnidadeAtual())
        entregas_->Gravador().SelecionarGravador(gravador);
}

std::optional<std::string> Sessao::ArquivoSaidaDoTrabalho(int32_t idTrabalho) {
    store::Table &trabalhos = store_.Trabalhos();
    if (!trabalhos.Active())
        return std::nullopt;
    // Scans the rows by index with the At readers instead of Locate, leaving the job table's
    // current row where it was.
    for (int i = 0; i < trabalhos.RecordCount(); ++i) {
        const store::RowId linha = trabalhos.RowAt(i);
        if (trabalhos.AsIntegerAt(linha, "IDTrabalho") == idTrabalho)
            return trabalhos.AsStringAt(linha, "ArquivoSaida");
    }
    return std::nullopt;
}

std::vector<run::ExecucaoRegistrada> Sessao::ExecucoesRegistradas() {
    try {
        // An unreadable runs' record is logged and treated as empty, so each archive becomes a
        // point of its own.
        return registro_.Ler();
    } catch (const std::exception &e) {
        log_.AdicionarLog(std::string("Aviso: registro das execuções ignorado: ") + e.what(), 0);
    }
    return {};
}

std::optional<std::vector<restore::PontoBackup>> Sessao::PontosDoTrabalho(int32_t idTrabalho) {
    const std::optional<std::string> arquivoSaida = ArquivoSaidaDoTrabalho(idTrabalho);
    if (!arquivoSaida)
        return std::nullopt;
    const std::vector<run::ExecucaoRegistrada> execucoes = ExecucoesRegistradas();
    std::vector<restore::PontoBackup> pontos = restore::ListarPontos(*arquivoSaida, idTrabalho, execucoes);
    // Dropped on every call and set again only when the Destinos table is open, so LeitorCatalogo
    // uses this job's off-site copies or none.
    remotos_.reset();
    if (store_.Destinos().Active()) {
        auto copias = std::make_shared<CopiasS3>(
            delivery::LerDestinos(store_.Destinos()), run::DividirDestino(*arquivoSaida).nome,
            [this](const std::string &aviso) { log_.AdicionarLog("Aviso: " + aviso, 0); });
        copias->JuntarPontos(pontos, idTrabalho, execucoes);
        remotos_ = std::move(copias);
    }
    return pontos;
}

std::optional<std::function<restore::Catalogo()>> Sessao::LeitorCatalogoDoTrabalho(int32_t idTrabalho) {
    const std::optional<std::string> arquivoSaida = ArquivoSaidaDoTrabalho(idTrabalho);
    if (!arquivoSaida)
        return std::nullopt;
    std::vector<delivery::ConfiguracaoDestino> destinos;
    if (store_.Destinos().Active())
        destinos = delivery::LerDestinos(store_.Destinos());
    std::vector<run::ExecucaoRegistrada> execucoes = ExecucoesRegistradas();
    std::vector<restore::PontoBackup> pontos = restore::ListarPontos(*arquivoSaida, idTrabalho, execucoes);
    // Everything is captured by value (folder, points, record, targets, name) and the lambda is
    // mutable so it can move them into the read; nothing is logged: target warnings become catalog
    // warnings with an empty file name.
    return [pasta = pasta_, pontos = std::move(pontos), execucoes = std::move(execucoes), idTrabalho,
            destinos = std::move(destinos), nome = run::DividirDestino(*arquivoSaida).nome]() mutable {
        std::vector<std::string> avisos;
        std::shared_ptr<CopiasS3> copias;
        if (!destinos.empty()) {
            copias = std::make_shared<CopiasS3>(std::move(destinos), nome,
                                                [&avisos](const std::string &aviso) { avisos.push_back(aviso); });
            copias->JuntarPontos(pontos, idTrabalho, execucoes);
        }
        // The catalog cache lives in "CacheCatalogo" inside the data folder.
        restore::CacheCatalogo cache(pasta / "CacheCatalogo");
        restore::Catalogo catalogo = restore::Catalogo::Ler(std::move(pontos), {}, std::nullopt, &cache, copias);
        for (std::string &aviso : avisos)
            catalogo.AcrescentarAviso({"", std::move(aviso)});
        return catalogo;
    };
}

std::function<restore::Catalogo()> Sessao::LeitorCatalogo(std::vector<restore::PontoBackup> pontos,
                                                          std::optional<uint32_t> soPonto) const {
    // Copies the shared remotos_ as it stands now; a later PontosDoTrabalho replaces the member
    // but not this copy.
    return [pasta = pasta_, remotos = remotos_, pontos = std::move(pontos), soPonto]() mutable {
        restore::CacheCatalogo cache(pasta / "CacheCatalogo");
        return restore::Catalogo::Ler(std::move(pontos), {}, soPonto, &cache, remotos);
    };
}

restore::Catalogo Sessao::LerCatalogo(std::vector<restore::PontoBackup> pontos, std::optional<uint32_t> soPonto) {
    // Runs the reader on the calling thread, then names the catalog's problems in the log.
    restore::Catalogo catalogo = LeitorCatalogo(std::move(pontos), soPonto)();
    RegistrarProblemasCatalogo(log_, catalogo);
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
    // Runs the restore on the calling thread, writing each line straight to the log, unlike
    // RestaurarEmSegundoPlano.
    return restore::Restaurar(catalogo, pedido,
                              [this](const std::string &mensagem, int nivel) { log_.AdicionarLog(mensagem, nivel); });
}

} // namespace tarvo::session
