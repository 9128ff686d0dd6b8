#include "run/ExecucaoBackup.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "run/ArquivamentoEntrada.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/MascarasItem.h"
#include "run/NomeArquivoBackup.h"
#include "run/Reaproveitamento.h"
#include "run/RegistroFalha.h"
#include "store/ValoresCampos.h"
#include "zip/CommitJournal.h"

#include <malloc.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>

namespace tarvo::run {

namespace {

constexpr const char *kInicio = "- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ";
constexpr const char *kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";
constexpr const char *kCancelado = ">>> CANCELADO PELO USUÁRIO ! <<<";
constexpr const char *kConcorrente = "Aviso: Foi iniciado um processo de backup concorrente com outro em execução.";

// What the jobs' state file records for each kind of outcome (an error and a failed command are both a failure).
store::DesfechoExecucao DesfechoRegistrado(Ocorrencia ocorrencia) {
    using D = store::DesfechoExecucao;
    constexpr D kDesfechos[] = {D::Sucesso, D::Falhou, D::Falhou, D::Cancelado, D::SucessoComIgnorados};
    static_assert(std::size(kDesfechos) == static_cast<size_t>(Ocorrencia::DeixadosDeFora) + 1);
    return kDesfechos[static_cast<int>(ocorrencia)];
}

// Keeps the job table's current row across a step that has to make the run's job current.
class RestaurarTrabalhoAtual {
public:
    explicit RestaurarTrabalhoAtual(store::Table &trabalhos) : trabalhos_(trabalhos) {
        if (!trabalhos_.IsEmpty()) {
            id_ = trabalhos_.AsInteger("IDTrabalho");
            temId_ = true;
        }
    }
    ~RestaurarTrabalhoAtual() {
        if (temId_) {
            try {
                trabalhos_.Locate("IDTrabalho", id_);
            } catch (...) {
            }
        }
    }

private:
    store::Table &trabalhos_;
    int32_t id_ = 0;
    bool temId_ = false;
};

} // namespace

ExecucaoBackup::ExecucaoBackup(Dependencias dependencias)
    : d_(std::move(dependencias)), indicadores_(d_.indicadores ? *d_.indicadores : semIndicadores_),
      eventos_({d_.store, d_.log, d_.view, indicadores_, d_.comandos, [this] { return CancelamentoSolicitado(); }}) {
    d_.arquivador.OnOverallProgress = [this](double p, bool &c) { abzpr1OverallProgress(p, c); };
    d_.arquivador.OnFileProgress = [this](const std::string &f, double p, bool &c) { abzpr1FileProgress(f, p, c); };
    d_.arquivador.OnProcessFileFailure = [this](const std::string &f, const std::string &m) {
        abzpr1ProcessFileFailure(f, m);
    };
    d_.arquivador.OnAviso = [this](const std::string &, const std::string &m) { d_.log.AdicionarLog(m, 2); };
    d_.arquivador.OnArquivoAlterado = [this](const std::string &, const std::string &m) {
        ArquivoAlteradoDuranteLeitura(m);
    };
}

bool ExecucaoBackup::ConfigBooleano(const std::string &campo) {
    auto &config = d_.store.Config();
    if (!config.Active() || config.IsEmpty())
        return false;
    return config.AsBoolean(campo);
}

void ExecucaoBackup::Cabecalho(const char *tipo, const std::string &descricao) {
    d_.log.AdicionarLog("", 0);
    d_.log.AdicionarLog(kInicio, 0);
    d_.log.AdicionarLog(tipo, 0);
    d_.log.AdicionarLog("Descrição do backup: \"" + descricao + "\"", 0);
}

void ExecucaoBackup::Rodape() {
    d_.log.AdicionarLog(kFim, 0);
}

void ExecucaoBackup::EnviarRelatorioSeConfigurado() {
    if (d_.entregas && ConfigBooleano("emailAutoEnviar"))
        d_.entregas->EnviarRelatorioEmail();
}

FimExecucao ExecucaoBackup::btnIniciarClick() {
    return Executar(false);
}

void ExecucaoBackup::ExecutarBackupAgendado() {
    Executar(true);
}

FimExecucao ExecucaoBackup::Executar(bool agendado) {
    auto &trabalhos = d_.store.Trabalhos();
    if (!trabalhos.Active() || trabalhos.IsEmpty())
        return FimExecucao::Concluida;
    std::string descricao;
    try {
        d_.agenda.DefinirMonitoramento(false);
        TrabalhoExecucao trabalho = LerTrabalhoAtual(trabalhos);
        descricao = trabalho.descricao;
        if (agendado)
            d_.log.Limpar();
        Cabecalho(agendado ? "<Agendado>" : "<MANUAL>", trabalho.descricao);
        if (agendado) {
            indicadores_.MostrarBalao(platform::Utf8Prefix(trabalho.descricao, kMaxTituloBalao),
                                      "Efetuando backup agendado...");
        }
        PassoExecucao(trabalho);
        Rodape();
        EnviarRelatorioSeConfigurado();
        if (agendado)
            d_.agenda.ReagendarTrabalhos();
        const auto estado = RegistrarEstadoDaExecucao();
        if (agendado)
            BalaoDoFim(trabalho.descricao, estado);
        return FimExecucao::Concluida;
    } catch (const std::exception &e) {
        EncerrarComErro(e.what());
        const auto estado = RegistrarEstadoDaExecucao();
        if (agendado)
            BalaoDoFim(descricao, estado);
        return FimExecucao::Erro;
    }
}

void ExecucaoBackup::EncerrarComErro(const std::string &mensagem) {
    // The log is the record a user reads the next day (and the e-mail carries): the reason goes there, the
    // footer closes the run, and the monitor gets its next due time, each step on its own so that one failing
    // does not cost the others.
    resultado_.erro = true;
    AnotarErro(mensagem);
    try {
        RegistrarFalha(d_.log, mensagem);
        Rodape();
    } catch (...) {
    }
    try {
        EnviarRelatorioSeConfigurado();
    } catch (...) {
    }
    // A scheduled run that an error ended still moves every job on: otherwise the job stays due and every
    // following tick would start it again (and show the same error again).
    try {
        d_.agenda.ReagendarTrabalhos();
    } catch (const std::exception &e) {
        d_.log.AdicionarLog(e.what(), 0);
    }
    d_.view.MostrarMensagem(mensagem);
}

void ExecucaoBackup::PassoExecucao(const TrabalhoExecucao &trabalho) {
    if (emExecucao_) {
        d_.log.AdicionarLog(kConcorrente, 0);
        return;
    }
    emExecucao_ = true;
    andamento_.emplace();
    andamento_->idTrabalho = trabalho.id;
    andamento_->inicio = d_.relogio.Now();
    MarcarInicioNoEstado();
    resultado_ = {};
    arquivosDestaExecucao_.clear();
    pularRetencao_ = false;
    try {
        ExecutarBackup(trabalho);
    } catch (...) {
        emExecucao_ = false;
        try {
            IndicarExecucao(false);
        } catch (...) {
        }
        throw;
    }
    emExecucao_ = false;
}

void ExecucaoBackup::ExecutarBackup(const TrabalhoExecucao &trabalho) {
    if (d_.arquivador.IsOpen())
        d_.arquivador.Close();
    IndicarExecucao(true);
    ExecutarEventoAntes(trabalho);
    if (CancelamentoSolicitado()) {
        EncerrarCancelamento();
        return;
    }
    d_.arquivador.SetFileName(trabalho.arquivoSaida);
    d_.log.AdicionarLog("Compactando para o arquivo: " + trabalho.arquivoSaida, 1);
    ProcessarArquivos(trabalho);
    d_.log.AdicionarLog("_Finalizando arquivo: " + d_.arquivador.FileName(), 1);
    if (CancelamentoSolicitado()) {
        EncerrarCancelamento();
        return;
    }
    if (!ExecutarEventoDe(trabalho, "After")) {
        resultado_.comandoFalhou = true;
        AnotarErro("O evento após o backup falhou.");
    }
    indicadores_.AnimarIconeBandeja(false);
    LiberarCancelar();
    d_.agenda.ReagendarTrabalhos();
    IndicarExecucao(false);
}

void ExecucaoBackup::ProcessarArquivos(const TrabalhoExecucao &trabalho) {
    std::vector<Item> itens;
    {
        auto &trabalhos = d_.store.Trabalhos();
        RestaurarTrabalhoAtual restaurar(trabalhos);
        if (!trabalhos.Locate("IDTrabalho", trabalho.id))
            throw store::StoreError("O trabalho do backup não existe mais.");
        trabalhos.Edit();
        trabalhos.SetDateTime("DataUltimoBak", d_.relogio.Now());
        trabalhos.Post();
        auto &arquivos = d_.store.Arquivos();
        for (arquivos.First(); !arquivos.Eof(); arquivos.Next()) {
            itens.push_back({arquivos.AsString("CaminhoArquivo"), arquivos.AsBoolean("isPasta"),
                             arquivos.AsBoolean("SubPastas"), arquivos.AsString("Mascara")});
        }
    }
    progresso_.Iniciar(static_cast<int>(itens.size()), d_.relogio.Now());
    for (const auto &item : itens) {
        progresso_.IniciarEntrada();
        adicaoCancelada_ = false;
        ConfigurarItem(trabalho, item);
        if (adicaoCancelada_)
            continue;
        progresso_.ConcluirEntrada();
        MostrarProgresso();
    }
}

void ExecucaoBackup::MostrarProgresso() {
    indicadores_.DefinirProgressoGeral(progresso_.Percentual());
    // At every file: the words (and the clock's reading) only where they are shown.
    if (indicadores_.MostraTextoProgresso())
        indicadores_.DefinirTextoProgresso(progresso_.Texto(d_.relogio.Now()));
}

void ExecucaoBackup::ConfigurarItem(const TrabalhoExecucao &trabalho, const Item &item) {
    auto &a = d_.arquivador;
    a.SetStorePath(item.mascara == store::kMascaraArquivoAssistente ? StorePathMode::spNoPath
                                                                    : StorePathMode::spFullPath);
    if (item.isPasta) {
        auto mascaras = DividirMascaras(item.mascara);
        a.SetBaseDir(item.caminhoArquivo);
        a.SetRecurse(item.subPastas);
        a.SetFileMasks(mascaras);
        d_.log.AdicionarLog("Efetuando backup da pasta: " + item.caminhoArquivo + "(" + JuntarMascaras(mascaras) + ")",
                            2);
    } else {
        a.SetBaseDir("");
        a.SetRecurse(false);
        a.SetFileMasks({item.caminhoArquivo});
        d_.log.AdicionarLog("Efetuando backup do arquivo: " + item.caminhoArquivo, 2);
    }
    CompactarItem(trabalho, item);
}

void ExecucaoBackup::CompactarItem(const TrabalhoExecucao &trabalho, const Item &item) {
    auto destino = DividirDestino(trabalho.arquivoSaida);
    if (!DestinoAceito(trabalho, destino))
        return;
    if (!d_.arquivador.OrigemPresente()) {
        RegistrarOrigemAusente(item);
        return;
    }
    const std::string caminho = NomeArquivoBackup(trabalho.arquivoSaida, d_.relogio.Now());
    // Archives of an interrupted run are put back (or removed) before anything is written or deleted here.
    for (const std::string &linha : zip::RecoverCommitJournals(destino.pasta))
        d_.log.AdicionarLog(linha, 1);
    adicaoCancelada_ = false;
    std::optional<RunLog::Lote> linhasPorArquivo(d_.log); // a line per file: the log's files written in groups
    const ResultadoArquivamento r =
        ArquivarEntrada(d_.arquivador, caminho, nullptr, [&] { PrepararReaproveitamento(trabalho, item); });
    linhasPorArquivo.reset();
    // Nothing of this entry that did not reach the archive is delivered, nor is anything deleted on its account.
    switch (r.desfecho) {
    case DesfechoArquivamento::Gravado:
        break;
    case DesfechoArquivamento::Falhou:
    case DesfechoArquivamento::Recusado:
        FalhaDeArquivo(r.erro);
        d_.view.MostrarMensagem("_err!!!");
        return;
    case DesfechoArquivamento::Cancelado:
        return;
    case DesfechoArquivamento::NadaEncontrado:
        d_.log.AdicionarLog("Aviso: nenhum arquivo encontrado em \"" + item.caminhoArquivo +
                                "\"; nenhum arquivo de backup foi gerado para esta entrada.",
                            0);
        resultado_.deixadosDeFora = true;
        return;
    }
    if (r.novo)
        arquivosDestaExecucao_.insert(caminho);
    const bool verificado = VerificarArquivoGravado(caminho);
    RegistrarReaproveitamento(verificado);
    if (!verificado)
        return; // nothing is passed on, and no older archive is deleted in favour of a damaged one
    EntregarEReter(trabalho, destino, caminho);
}

bool ExecucaoBackup::DestinoAceito(const TrabalhoExecucao &trabalho, const DestinoDividido &destino) {
    // Without a folder the archives would go to the root of the disk, and every retention step would walk the
    // whole disk; without a file name the retention mask would be "*", every file of the folder.
    std::string motivo;
    if (destino.pasta.empty())
        motivo = "não informa a pasta";
    else if (destino.nome.empty())
        motivo = "não informa o nome do arquivo";
    else
        return true;
    const std::string mensagem =
        "O destino \"" + trabalho.arquivoSaida + "\" " + motivo + "; informe o caminho completo do arquivo de backup.";
    FalhaDeArquivo(mensagem);
    return false;
}

void ExecucaoBackup::FalhaDeArquivo(const std::string &mensagem) {
    RegistrarFalha(d_.log, mensagem);
    AnotarErro(mensagem);
    ++arquivosComErro_;
    resultado_.erro = true;
}

void ExecucaoBackup::RegistrarOrigemAusente(const Item &item) {
    // An unplugged disk or a moved folder: an empty archive would take the place of a good one at retention.
    RegistrarFalha(d_.log,
                   std::string(item.isPasta ? "A pasta" : "O arquivo") +
                       " não existe ou não está acessível; nenhum arquivo de backup foi gerado para esta entrada.",
                   item.caminhoArquivo);
    resultado_.deixadosDeFora = true;
    // Not a success with files left out: the whole entry is missing from the backup, and the job's state says
    // which one.
    AnotarErro(std::string(item.isPasta ? "pasta não encontrada: " : "arquivo não encontrado: ") + item.caminhoArquivo);
    if (andamento_)
        andamento_->origemAusente = true;
}

void ExecucaoBackup::EntregarEReter(const TrabalhoExecucao &trabalho, const DestinoDividido &destino,
                                    const std::string &caminho) {
    if (d_.entregas && trabalho.burnDuplicate)
        d_.entregas->GravarCopiaDisco(caminho);
    if (d_.entregas && ConfigBooleano("ftpAutoEnviar"))
        d_.entregas->EnviarArquivoFtp(caminho);
    // An off-site copy that failed is a failed step: the run goes on, its outcome is failed, the archive stays.
    if (d_.entregas) {
        if (std::string falha = d_.entregas->EnviarArquivoDestinos(caminho, destino.nome, trabalho.fileMaxCount,
                                                                   arquivosDestaExecucao_);
            !falha.empty()) {
            resultado_.erro = true;
            AnotarErro(falha);
        }
    }
    if (!pularRetencao_)
        ExcluirArquivosAntigos(destino.pasta, "*" + destino.nome, trabalho.fileMaxCount, arquivosDestaExecucao_);
}

// The archive as it now lies on the disk is read back whole before anything passes it on.
bool ExecucaoBackup::VerificarArquivoGravado(const std::string &caminho) {
    if (andamento_) {
        andamento_->arquivo = caminho;
        std::error_code ec;
        const auto tamanho = std::filesystem::file_size(caminho, ec);
        andamento_->tamanho = ec ? std::nullopt : std::optional<uint64_t>(tamanho);
    }
    if (!d_.verificador) {
        if (andamento_)
            ++andamento_->naoVerificados;
        return true;
    }
    // The add's directory and the previous record were freed when the archive closed; their pages go back to
    // the system before the check makes its own list of the entries, so both are never resident together.
    ::malloc_trim(0);
    const zip::ArchiveCheckResult resultado = d_.verificador->Verificar(caminho, d_.arquivador.EntradasCopiadas());
    const std::string linha = TextoVerificacao(resultado, caminho);
    if (resultado.Valid()) {
        d_.log.AdicionarLog(linha, 1);
        if (andamento_)
            ++andamento_->verificados;
        return true;
    }
    d_.log.AdicionarLog(linha, 0);
    ++arquivosComErro_;
    resultado_.erro = true;
    AnotarErro(linha);
    if (andamento_)
        ++andamento_->naoVerificados;
    return false;
}

void ExecucaoBackup::PrepararReaproveitamento(const TrabalhoExecucao &trabalho, const Item &item) {
    reaproveitando_ = false;
    if (d_.pastaReaproveitamento.empty() || !ReaproveitamentoLigado())
        return;
    const RegistroReaproveitamento registro =
        RegistroDaEntrada(d_.pastaReaproveitamento, trabalho.id, item.caminhoArquivo, item.isPasta);
    std::string motivo;
    reaproveitando_ = d_.arquivador.PrepararReaproveitamento(registro.arquivo, registro.chave, motivo);
    if (!motivo.empty())
        d_.log.AdicionarLog(motivo, 1);
}

void ExecucaoBackup::RegistrarReaproveitamento(bool verificado) {
    if (d_.pastaReaproveitamento.empty() || !ReaproveitamentoLigado())
        return;
    if (reaproveitando_) {
        d_.log.AdicionarLog(TextoReaproveitados(d_.arquivador.ArquivosReaproveitados()), 1);
        d_.log.AdicionarLog(TextoComprimidos(d_.arquivador.ArquivosComprimidos()), 2);
    }
    // Only an archive that passed the check is a source for the next run; one that failed it after copying
    // entries may have copied a damage of the previous archive, which is then no source either.
    if (!verificado) {
        if (reaproveitando_) {
            d_.arquivador.DescartarRegistroReaproveitamento();
            d_.log.AdicionarLog("Reaproveitamento: o próximo backup desta entrada comprimirá todos os arquivos.", 1);
        }
        return;
    }
    if (const std::string falha = d_.arquivador.GravarRegistroReaproveitamento(); !falha.empty())
        d_.log.AdicionarLog("Aviso: o registro para reaproveitar os arquivos deste backup não foi gravado: " + falha,
                            1);
}

void ExecucaoBackup::AnotarErro(const std::string &mensagem) {
    if (andamento_ && andamento_->erro.empty())
        andamento_->erro = mensagem;
}

// Marks the job's state as "a run started" before anything is done, so that a run whose end cannot be recorded
// leaves the state unknown rather than the previous run's.
void ExecucaoBackup::MarcarInicioNoEstado() {
    if (!d_.estados)
        return;
    try {
        andamento_->marcaDeInicio = d_.estados->MarcarInicio(andamento_->idTrabalho, andamento_->inicio);
    } catch (const std::exception &e) {
        d_.log.AdicionarLog(std::string("Aviso: não foi possível gravar o estado do trabalho: ") + e.what(), 0);
    }
}

// Records the run in the jobs' state file, once, in the wrapper whose run step entered the run body (a
// refused request that ends while the run goes on records nothing).
std::optional<store::EstadoTrabalho> ExecucaoBackup::RegistrarEstadoDaExecucao() {
    if (emExecucao_ || !andamento_)
        return std::nullopt;
    Andamento a = std::move(*andamento_);
    andamento_.reset();
    if (d_.registro) {
        try {
            d_.registro->Registrar(a.idTrabalho, {arquivosDestaExecucao_.begin(), arquivosDestaExecucao_.end()});
        } catch (const std::exception &e) {
            d_.log.AdicionarLog(std::string("Aviso: não foi possível registrar os arquivos da execução: ") + e.what(),
                                0);
        }
    }
    store::EstadoTrabalho estado;
    estado.idTrabalho = a.idTrabalho;
    estado.inicio = a.inicio;
    estado.fim = d_.relogio.Now();
    estado.erro = a.erro;
    estado.arquivoMaisRecente = a.arquivo;
    estado.tamanhoArquivo = a.tamanho;
    estado.verificado = a.verificados > 0 && a.naoVerificados == 0;
    // A whole entry missing is no success with files left out: the run failed.
    estado.desfecho = DesfechoRegistrado(a.origemAusente ? Ocorrencia::Erro : resultado_.Prevalecente());
    if (!d_.estados)
        return estado;
    try {
        d_.estados->Registrar(estado);
    } catch (const std::exception &e) {
        d_.log.AdicionarLog(std::string("Aviso: não foi possível gravar o estado do trabalho: ") + e.what(), 0);
    }
    return estado;
}

void ExecucaoBackup::BalaoDoFim(const std::string &descricao, const std::optional<store::EstadoTrabalho> &estado) {
    if (!estado)
        return;
    std::string texto;
    switch (estado->desfecho) {
    case store::DesfechoExecucao::Sucesso:
        texto = "Backup concluído com sucesso.";
        break;
    case store::DesfechoExecucao::SucessoComIgnorados:
        texto = "Backup concluído, mas alguns arquivos ficaram de fora.";
        break;
    case store::DesfechoExecucao::Cancelado:
        texto = "Backup cancelado.";
        break;
    case store::DesfechoExecucao::Falhou:
        texto = "Backup falhou" + (estado->erro.empty() ? std::string(".") : ": " + estado->erro);
        break;
    }
    indicadores_.MostrarBalao(platform::Utf8Prefix(descricao, kMaxTituloBalao),
                              platform::Utf8Prefix(texto, kMaxTextoBalao));
}

void ExecucaoBackup::IndicarExecucao(bool ativo) {
    indicadores_.HabilitarIndicadorMonitoramento(!ativo);
    d_.agenda.DefinirMonitoramento(!ativo);
    indicadores_.AnimarIconeBandeja(ativo);
    indicadores_.MostrarProgressoGeral(ativo);
}

void ExecucaoBackup::LiberarCancelar() {
    cancelarPrincipal_ = false;
    cancelarRapido_ = false;
    indicadores_.MostrarCancelarPrincipal(false);
    indicadores_.MostrarCancelarRapido(false);
}

void ExecucaoBackup::EncerrarCancelamento() {
    resultado_.cancelado = true;
    d_.agenda.ReagendarTrabalhos();
    d_.log.AdicionarLog(kCancelado, 0);
    LiberarCancelar();
    indicadores_.AnimarIconeBandeja(false);
    indicadores_.HabilitarIndicadorMonitoramento(true);
    IndicarExecucao(false);
}

void ExecucaoBackup::abzpr1OverallProgress(double progresso, bool &cancelar) {
    cancelar = CancelamentoSolicitado();
    adicaoCancelada_ = adicaoCancelada_ || cancelar;
    // The archiver's percentage is the current entry's; the bar stands for the whole run.
    if (progresso_.Atualizar(progresso, d_.arquivador.ArquivosDaAdicao(), d_.arquivador.BytesDaAdicao()) != 100)
        indicadores_.MostrarProgressoGeral(true);
    MostrarProgresso();
    d_.view.ProcessarEventosPendentes();
    if (cancelar)
        EncerrarCancelamento();
}

void ExecucaoBackup::abzpr1FileProgress(const std::string &arquivo, double progresso, bool &cancelar) {
    cancelar = CancelamentoSolicitado();
    adicaoCancelada_ = adicaoCancelada_ || cancelar;
    indicadores_.DefinirProgressoItem(static_cast<int>(progresso));
    if (arquivo != ultimoArquivoInformado_) {
        ultimoArquivoInformado_ = arquivo;
        progresso_.IniciarArquivo();
        d_.log.AdicionarLog("[+] Adicionando novo arquivo: " + arquivo, 3);
    }
}

void ExecucaoBackup::abzpr1ProcessFileFailure(const std::string &arquivo, const std::string &mensagem) {
    // The file is left out and the run goes on; the program keeps running (it must not stop later schedules).
    RegistrarFalha(d_.log, mensagem, arquivo);
    ++arquivosIgnorados_;
    resultado_.deixadosDeFora = true;
}

void ExecucaoBackup::ArquivoAlteradoDuranteLeitura(const std::string &mensagem) {
    // The archive holds the file, but maybe not one whole version of it: the run must not pass for a good one.
    d_.log.AdicionarLog(mensagem, 0);
    ++arquivosAlterados_;
    resultado_.deixadosDeFora = true;
}

void ExecucaoBackup::dxbrlrgbtn11Click() {
    cancelarPrincipal_ = !cancelarPrincipal_;
    indicadores_.MostrarCancelarPrincipal(cancelarPrincipal_);
    if (d_.comandos.Finalizar())
        d_.log.AdicionarLog(kCancelado, 0);
}

void ExecucaoBackup::dxBarButton10Click() {
    cancelarRapido_ = !cancelarRapido_;
    indicadores_.MostrarCancelarRapido(cancelarRapido_);
    indicadores_.HabilitarJanelaPrincipal();
    dxbrlrgbtn11Click();
}

void ExecucaoBackup::ExecutarEvento(const std::string &evento) {
    auto &trabalhos = d_.store.Trabalhos();
    if (!trabalhos.Active() || trabalhos.IsEmpty())
        return;
    ExecutarEventoDe(LerTrabalhoAtual(trabalhos), evento);
}

void ExecucaoBackup::ExecutarEventoAntes(const TrabalhoExecucao &trabalho) {
    if (ExecutarEventoDe(trabalho, "Before"))
        return;
    resultado_.comandoFalhou = true;
    AnotarErro("O evento antes do backup falhou.");
    pularRetencao_ = true;
    d_.log.AdicionarLog("Aviso: o evento antes do backup falhou; nenhum arquivo de backup antigo será excluído "
                        "nesta execução.",
                        1);
}

bool ExecucaoBackup::ExecutarEventoDe(const TrabalhoExecucao &trabalho, const std::string &evento) {
    const EventosTrabalho::Resultado r = eventos_.Executar(trabalho, evento);
    if (r.finalizadoPeloUsuario)
        resultado_.cancelado = true;
    return r.sucesso;
}

} // namespace tarvo::run
