#include "run/ExecucaoBackup.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "run/ComandoExterno.h"
#include "run/DumpOrdane.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/MascarasItem.h"
#include "run/NomeArquivoBackup.h"
#include "run/Reaproveitamento.h"
#include "zip/CommitJournal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace tarvo::run {

namespace {

constexpr const char *kInicio = "- - - - - - - - - - - INÍCIO - - - - - - - - - - - - - - ";
constexpr const char *kFim = "_ _ _ _ _ _ _ _ _ _ _ FIM _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _";
constexpr const char *kCancelado = ">>> CANCELADO PELO USUÁRIO ! <<<";
constexpr const char *kOcorreuErro = ">>> OCORREU UM ERRO !!! <<<";
constexpr const char *kSenhaIlegivel =
    "Erro: a senha do banco de dados guardada com este trabalho não pôde ser aberta (foi protegida por outro "
    "usuário ou está danificada). O programa antes do backup não foi executado.";
constexpr const char *kConcorrente = "Aviso: Foi iniciado um processo de backup concorrente com outro em execução.";

std::string TextoTipoEvento(const std::string &evento) {
    return evento == "Before" ? "antes do backup" : "após o backup";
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

ExecucaoBackup::ExecucaoBackup(Dependencias dependencias) : d_(std::move(dependencias)) {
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

TrabalhoExecucao ExecucaoBackup::LerTrabalhoAtual() {
    auto &t = d_.store.Trabalhos();
    TrabalhoExecucao j;
    j.id = t.AsInteger("IDTrabalho");
    j.descricao = t.AsString("Descricao");
    j.arquivoSaida = t.AsString("ArquivoSaida");
    j.burnDuplicate = t.AsBoolean("BurnDuplicate");
    j.fileMaxCount = t.AsInteger("FileMaxCount");
    j.beforeExe = t.AsString("BeforeEvent_ExeFile");
    j.beforeParam = t.AsString("BeforeEvent_Param");
    j.beforeAguard = t.AsBoolean("BeforeEvent_Aguard");
    j.afterExe = t.AsString("AfterEvent_ExeFile");
    j.afterParam = t.AsString("AfterEvent_Param");
    j.afterAguard = store::LerAguardarApos(t);
    return j;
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
        TrabalhoExecucao trabalho = LerTrabalhoAtual();
        descricao = trabalho.descricao;
        if (agendado)
            d_.log.Limpar();
        Cabecalho(agendado ? "<Agendado>" : "<MANUAL>", trabalho.descricao);
        if (agendado) {
            d_.view.MostrarBalao(platform::Utf8Prefix(trabalho.descricao, kMaxTituloBalao),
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
        d_.log.AdicionarLog(kOcorreuErro, 0);
        d_.log.AdicionarLog("Mensagem: " + mensagem, 0);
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
    d_.view.AnimarIconeBandeja(false);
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
    d_.view.DefinirProgressoGeral(progresso_.Percentual());
    d_.view.DefinirTextoProgresso(progresso_.Texto(d_.relogio.Now()));
}

void ExecucaoBackup::ConfigurarItem(const TrabalhoExecucao &trabalho, const Item &item) {
    auto &a = d_.arquivador;
    a.SetStorePath(item.mascara == "[Wizard]" ? StorePathMode::spNoPath : StorePathMode::spFullPath);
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
    auto &a = d_.arquivador;
    if (!a.OrigemPresente()) {
        RegistrarOrigemAusente(item);
        return;
    }
    std::string caminho = NomeArquivoBackup(trabalho.arquivoSaida, d_.relogio.Now());
    a.Close();
    a.SetFileName(caminho);
    // Archives of an interrupted run are put back (or removed) before anything is written or deleted here.
    for (const std::string &linha : zip::RecoverCommitJournals(destino.pasta))
        d_.log.AdicionarLog(linha, 1);
    std::error_code ec;
    const bool novo = !std::filesystem::exists(caminho, ec);
    a.Open(novo);
    PrepararReaproveitamento(trabalho, item);
    const int antes = a.Count();
    if (novo)
        arquivosDestaExecucao_.insert(caminho);

    adicaoCancelada_ = false;
    int depois = antes;
    const bool gravou = AdicionarEFechar(&depois);
    if (!gravou || adicaoCancelada_) {
        // Nothing of this entry reached the archive: a new one is not kept as an empty stand-in for a backup,
        // and nothing is delivered or deleted on its account.
        DescartarArquivoNovo(caminho, novo);
        return;
    }
    // An archive of the same second that already holds these files as they are is a backup of them; an add
    // that found nothing, or a new archive left without entries, is not.
    if (depois == 0 || (depois <= antes && d_.arquivador.ArquivosEncontrados() == 0)) {
        d_.log.AdicionarLog("Aviso: nenhum arquivo encontrado em \"" + item.caminhoArquivo +
                                "\"; nenhum arquivo de backup foi gerado para esta entrada.",
                            0);
        resultado_.deixadosDeFora = true;
        DescartarArquivoNovo(caminho, novo);
        return;
    }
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
    d_.log.AdicionarLog(kOcorreuErro, 0);
    d_.log.AdicionarLog("Mensagem: " + mensagem, 0);
    AnotarErro(mensagem);
    ++arquivosComErro_;
    resultado_.erro = true;
    return false;
}

void ExecucaoBackup::RegistrarOrigemAusente(const Item &item) {
    // An unplugged disk or a moved folder: an empty archive would take the place of a good one at retention.
    d_.log.AdicionarLog(kOcorreuErro, 0);
    d_.log.AdicionarLog("Arquivo: " + item.caminhoArquivo, 0);
    d_.log.AdicionarLog(std::string("Mensagem: ") + (item.isPasta ? "A pasta" : "O arquivo") +
                            " não existe ou não está acessível; nenhum arquivo de backup foi gerado para esta entrada.",
                        0);
    resultado_.deixadosDeFora = true;
    // Not a success with files left out: the whole entry is missing from the backup, and the job's state says
    // which one.
    AnotarErro(std::string(item.isPasta ? "pasta não encontrada: " : "arquivo não encontrado: ") + item.caminhoArquivo);
    if (andamento_)
        andamento_->origemAusente = true;
}

// Adds the entry's files and closes the archive, which is closed whether adding succeeds or not. False after an
// error, which is logged and shown ("_err!!!"). `entradas` receives the archive's entry count after the add.
bool ExecucaoBackup::AdicionarEFechar(int *entradas) {
    auto &a = d_.arquivador;
    std::string erro;
    bool falhou = false;
    try {
        a.AddFromMasks();
        *entradas = a.Count();
    } catch (const std::exception &e) {
        falhou = true;
        erro = e.what();
    } catch (...) {
        falhou = true;
    }
    try {
        a.Close();
    } catch (const std::exception &e) {
        if (!falhou)
            erro = e.what();
        falhou = true;
    } catch (...) {
        falhou = true;
    }
    if (falhou) {
        ++arquivosComErro_;
        resultado_.erro = true;
        d_.log.AdicionarLog(kOcorreuErro, 0);
        d_.log.AdicionarLog("Mensagem: " + erro, 0);
        AnotarErro(erro);
        d_.view.MostrarMensagem("_err!!!");
    }
    return !falhou;
}

void ExecucaoBackup::DescartarArquivoNovo(const std::string &caminho, bool novo) {
    if (!novo)
        return; // an archive that was there before the add is as it was
    std::error_code ec;
    std::filesystem::remove(caminho, ec);
    arquivosDestaExecucao_.erase(caminho);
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
    const zip::TArchiveCheckResult resultado = d_.verificador->Verificar(caminho, d_.arquivador.EntradasCopiadas());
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
    // The order of the command line's exit codes: an error or a failed command, then a cancel, then files left out.
    if (resultado_.erro || resultado_.comandoFalhou || a.origemAusente)
        estado.desfecho = store::DesfechoExecucao::Falhou;
    else if (resultado_.cancelado)
        estado.desfecho = store::DesfechoExecucao::Cancelado;
    else if (resultado_.deixadosDeFora)
        estado.desfecho = store::DesfechoExecucao::SucessoComIgnorados;
    else
        estado.desfecho = store::DesfechoExecucao::Sucesso;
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
    d_.view.MostrarBalao(platform::Utf8Prefix(descricao, kMaxTituloBalao), platform::Utf8Prefix(texto, kMaxTextoBalao));
}

void ExecucaoBackup::IndicarExecucao(bool ativo) {
    d_.view.HabilitarIndicadorMonitoramento(!ativo);
    d_.agenda.DefinirMonitoramento(!ativo);
    d_.view.AnimarIconeBandeja(ativo);
    d_.view.MostrarProgressoGeral(ativo);
}

void ExecucaoBackup::LiberarCancelar() {
    cancelarPrincipal_ = false;
    cancelarRapido_ = false;
    d_.view.MostrarCancelarPrincipal(false);
    d_.view.MostrarCancelarRapido(false);
}

void ExecucaoBackup::EncerrarCancelamento() {
    resultado_.cancelado = true;
    d_.agenda.ReagendarTrabalhos();
    d_.log.AdicionarLog(kCancelado, 0);
    LiberarCancelar();
    d_.view.AnimarIconeBandeja(false);
    d_.view.HabilitarIndicadorMonitoramento(true);
    IndicarExecucao(false);
}

void ExecucaoBackup::abzpr1OverallProgress(double progresso, bool &cancelar) {
    cancelar = CancelamentoSolicitado();
    adicaoCancelada_ = adicaoCancelada_ || cancelar;
    // The archiver's percentage is the current entry's; the bar stands for the whole run.
    if (progresso_.Atualizar(progresso, d_.arquivador.ArquivosDaAdicao(), d_.arquivador.BytesDaAdicao()) != 100)
        d_.view.MostrarProgressoGeral(true);
    MostrarProgresso();
    d_.view.ProcessarEventosPendentes();
    if (cancelar)
        EncerrarCancelamento();
}

void ExecucaoBackup::abzpr1FileProgress(const std::string &arquivo, double progresso, bool &cancelar) {
    cancelar = CancelamentoSolicitado();
    adicaoCancelada_ = adicaoCancelada_ || cancelar;
    d_.view.DefinirProgressoItem(static_cast<int>(progresso));
    if (arquivo != ultimoArquivoInformado_) {
        ultimoArquivoInformado_ = arquivo;
        progresso_.IniciarArquivo();
        d_.log.AdicionarLog("[+] Adicionando novo arquivo: " + arquivo, 3);
    }
}

void ExecucaoBackup::abzpr1ProcessFileFailure(const std::string &arquivo, const std::string &mensagem) {
    // The file is left out and the run goes on; the program keeps running (it must not stop later schedules).
    d_.log.AdicionarLog(kOcorreuErro, 0);
    d_.log.AdicionarLog("Arquivo: " + arquivo, 0);
    d_.log.AdicionarLog("Mensagem: " + mensagem, 0);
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
    d_.view.MostrarCancelarPrincipal(cancelarPrincipal_);
    if (ComandoRecente::Instancia().Finalizar())
        d_.log.AdicionarLog(kCancelado, 0);
}

void ExecucaoBackup::dxBarButton10Click() {
    cancelarRapido_ = !cancelarRapido_;
    d_.view.MostrarCancelarRapido(cancelarRapido_);
    d_.view.HabilitarJanelaPrincipal();
    dxbrlrgbtn11Click();
}

void ExecucaoBackup::ExecutarEvento(const std::string &evento) {
    auto &trabalhos = d_.store.Trabalhos();
    if (!trabalhos.Active() || trabalhos.IsEmpty())
        return;
    ExecutarEventoDe(LerTrabalhoAtual(), evento);
}

store::SenhaGuardada ExecucaoBackup::SenhaBancoDoTrabalho(int32_t idTrabalho) {
    if (d_.senhaBanco) {
        if (auto senha = d_.senhaBanco(idTrabalho))
            return {store::SenhaGuardada::Estado::Aberta, *senha};
    }
    return d_.store.SenhaBanco(idTrabalho);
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
    struct FaixaEspera {
        RunView &view;
        explicit FaixaEspera(RunView &v) : view(v) { view.MostrarFaixaEspera(true); }
        ~FaixaEspera() { view.MostrarFaixaEspera(false); }
    } faixa(d_.view);
    const bool antes = evento == "Before";
    const std::string tipo = TextoTipoEvento(evento);
    d_.view.DefinirTextoStatus("Executando evento programado para " + tipo);
    const std::string &programa = antes ? trabalho.beforeExe : trabalho.afterExe;
    if (programa.empty()) {
        d_.log.AdicionarLog("_Não existe evento automático definido " + tipo + ".", 1);
        return true;
    }
    d_.log.AdicionarLog("Executando EVENTO automático " + tipo + ".", 1);
    const std::string &parametros = antes ? trabalho.beforeParam : trabalho.afterParam;
    d_.log.AdicionarLog("Programa:" + programa, 2);
    d_.log.AdicionarLog("Parâmetros: " + parametros, 2);

    AmbienteExtra ambiente;
    if (antes) {
        const store::SenhaGuardada senha = SenhaBancoDoTrabalho(trabalho.id);
        if (senha.estado == store::SenhaGuardada::Estado::Ilegivel) {
            // Dumping without it would only fail later, and silently: the step fails here, said plainly.
            d_.log.AdicionarLog(kSenhaIlegivel, 0);
            d_.log.AdicionarLog("_Fim (Evento)", 1);
            return false;
        }
        if (senha.estado == store::SenhaGuardada::Estado::Aberta)
            ambiente.emplace_back("PGPASSWORD", senha.senha);
    }
    // The dump holds the whole database: its file is made the user's alone before pg_dump writes it (pg_dump
    // keeps the mode of the file it truncates and follows a link), also when the temporary folder is a shared
    // /tmp. A file that cannot be made so is never written: the dump does not run.
    if (ParametrosGravamDumpOrdane(parametros)) {
        if (const std::string motivo = PrepararArquivoDumpOrdane(); !motivo.empty()) {
            d_.log.AdicionarLog("Aviso: o arquivo " + ArquivoDumpOrdane() + " não pôde ser criado só para o usuário: " +
                                    motivo + "; o programa não foi executado.",
                                1);
            d_.log.AdicionarLog("_Fim (Evento)", 1);
            return false;
        }
    }
    auto processo = ExecutarPrograma(programa, parametros, ambiente);
    const bool aguardar = antes ? trabalho.beforeAguard : trabalho.afterAguard;
    // A waited-for program that cannot start keeps the event's own lines (no message of its own), but the run's
    // outcome counts it as a failed command.
    bool sucesso = !(aguardar && !processo);
    if (aguardar && processo) {
        // The window keeps handling its events while the command runs, so Cancel can end it.
        while (!processo->WaitFor(std::chrono::milliseconds(50)))
            d_.view.ProcessarEventosPendentes();
        int codigo = processo->ExitCode().value_or(0);
        bool finalizadoPeloUsuario = codigo == 128 + SIGKILL && CancelamentoSolicitado();
        ComandoRecente::Instancia().Liberar(processo);
        if (finalizadoPeloUsuario)
            resultado_.cancelado = true;
        if (codigo != 0 && !finalizadoPeloUsuario) {
            sucesso = false;
            d_.log.AdicionarLog("Aviso: o programa terminou com o código de saída " + std::to_string(codigo) + ".", 1);
        }
    }
    d_.log.AdicionarLog("_Fim (Evento)", 1);
    return sucesso;
}

} // namespace tarvo::run
