#pragma once
// The program's one object graph, free of any window toolkit: for the life of the process it owns the job
// store, the run log, the next-run computation, the schedule monitor, the archiver, the deliveries, the run and
// the start's update check, wires them once (the monitor's run hook, the log's view, the process runner, the clock) and
// offers what the program does as intents. The window holds one of these; so do the commands and the service;
// end-to-end tests start from it.
//
// Contract:
//   - The views and the clock are the caller's and must outlive the session. Every call comes from the one
//     thread that drives the program (the window's, or the command line's).
//   - Nothing here installs signal handlers or writes to a terminal: the views do what the program shows.
//   - The data files are not opened by the constructor: Iniciar does it, the same for every way into the program
//     (the window, each command, the service).
//   - The Cancel toggles' down state belongs to the run (Execucao()); the run view only shows it.
//   - Encerrar (the end of the program) closes the tables, writing what changed; the destructor does it when
//     nobody did, swallowing a failure (nobody is left to tell).
#include "delivery/EntregasReais.h"
#include "platform/DateTime.h"
#include "platform/FileLock.h"
#include "platform/Priority.h"
#include "restore/Catalogo.h"
#include "restore/Restauracao.h"
#include "run/ArquivadorZip.h"
#include "run/ComandoExterno.h"
#include "run/ExecucaoBackup.h"
#include "run/RunLog.h"
#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "run/VerificacaoArquivo.h"
#include "schedule/Agenda.h"
#include "schedule/Monitor.h"
#include "schedule/MonitorView.h"
#include "session/CarimboArquivos.h"
#include "session/RestauracaoEmSegundoPlano.h"
#include "session/VerificacaoEmSegundoPlano.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"
#include "update/AtualizacaoPartida.h"
#include "wizard/Assistente.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::session {

// The views the session reports to. The run view lets the window process its pending events; the run's status
// view also carries the deliveries' progress (the upload's bar is the status bar's overall progress bar).
struct Visoes {
    run::RunView &execucao;
    schedule::MonitorView *monitor = nullptr;  // the indicator, balloons and clock; nullptr: none (the terminal)
    run::LogView *log = nullptr;               // the log window and the status bar's text; nullptr: the log file only
    run::RunStatusView *indicadores = nullptr; // bars, indicators, tray, Cancel toggles; nullptr: none (the terminal)
};

struct Opcoes {
    std::filesystem::path pasta;              // the data files and "TarvoBackup.log"
    const platform::Clock *relogio = nullptr; // nullptr: the system clock
    // File-backed drives of the disc copy; nullopt: the ones named in TARVO_GRAVADORES.
    std::optional<std::vector<std::string>> gravadoresExtras;
    bool procurarGravadores = true; // false: list only the file-backed drives (no scan of real drives)
    // Each archive is read back after it is closed, unless this is false or TARVO_VERIFICAR_ARQUIVOS is "0".
    bool verificarArquivos = true;
    // The start's priority step (Iniciar): the idle CPU and I/O priority of runs; empty: the priority is kept
    // (a command that runs no backup).
    std::function<bool()> definirPrioridade = platform::SetIdlePriority;
};

// What the end of the program came to.
struct Encerramento {
    // How long a caller waits before it asks again while a run or a restore is being cancelled.
    static constexpr std::chrono::milliseconds kEsperaCancelamento{100};

    bool concluido = false; // the tables are closed: the program may end
    // Not ended yet: ask again after this, having handled pending events meanwhile.
    std::chrono::milliseconds perguntarDeNovoEm{0};
    explicit operator bool() const { return concluido; }
};

class Sessao {
public:
    Sessao(Opcoes opcoes, Visoes visoes);
    ~Sessao();
    Sessao(const Sessao &) = delete;
    Sessao &operator=(const Sessao &) = delete;

    // ---- the start, the same for every way into the program
    // Opens the data files and hands each one that could not be read to `relatar` (its table stays closed and
    // its file untouched); then protects what was kept in the clear (ProtegerSenhasEmClaro) and sets the
    // priority of runs (Opcoes::definirPrioridade). Returns whether every data file was read.
    using RelatoFalha = std::function<void(const store::JobStore::FalhaAbertura &falha)>;
    bool Iniciar(const RelatoFalha &relatar);
    // The start of a command that only reads the data files: they are opened and failures handed to `relatar`
    // as Iniciar does, but nothing kept in the clear is rewritten, the priority is kept, and the end creates no
    // data file that was missing.
    bool IniciarConsulta(const RelatoFalha &relatar);

    // ---- data files
    // Opens (again) the three tables; returns the files that could not be read, one per table (each such
    // table stays closed and its file untouched).
    const std::vector<store::JobStore::FalhaAbertura> &AbrirArquivosDados();
    // The data files changed on disk (another process of the program wrote them): what others wrote is merged
    // into the open tables, keeping this process's pending edit (JobStore::Recarregar); the tables' listeners
    // (the grids) are told. A file that cannot be read now is named in the log, once until it changes. The due
    // time then follows the jobs as read (Monitor::SeguirTabela), quietly and without writing.
    void RecarregarArquivosDados();
    // Closes the three tables, writing what changed; a write failure is thrown once all three were handled.
    void FecharArquivosDados();
    // Passwords that Config.xml held in the clear, and secret keys that Destinos.xml held in the clear, are written
    // protected at once (JobStore::ProtegerSenhasEmClaro, ProtegerChavesDestinosEmClaro);
    // the log says that it was done, or why it could not be, never the values. The window's start and a run
    // call it after opening the data files.
    void ProtegerSenhasEmClaro();

    // ---- the update step of the start-up (a program with a window)
    // Starts the update step (update::AtualizacaoPartida) for the program file `executavel`; `instalado`: the
    // package manager updates it, and the step only says so. The updater instance gets ProgramaSubstituido (end
    // now); without a page to ask the outcome is final at once; otherwise the check goes on in the background
    // (AtualizacaoEmAndamento) and Continuar is returned. The lines of a step that ran here are in the log when
    // this returns; those of a check in the background come with AcompanharAtualizacao.
    update::ResultadoAtualizacao IniciarAtualizacao(const std::filesystem::path &executavel, bool instalado,
                                                    update::ConfiguracaoAtualizacao configuracao);
    // What the check in the background came to since the last call, for the window to show (the notice, and the
    // outcome once, when it has ended); its lines are written to the log here, on the caller's thread.
    update::NovidadesAtualizacao AcompanharAtualizacao();
    bool AtualizacaoEmAndamento() const { return atualizacao_ && atualizacao_->EmAndamento(); }

    // ---- start-up (AppStart, after the update step)
    void ReagendarTrabalhos(); // every job to its next time; the earliest job current; "Próximo backup (...)"
    void ListarGravadores();   // the disc drive list, its first drive selected
    void LigarMonitoramento(); // the monitoring indicator on, and the tick watching the due time
    // The three above, in that order.
    void PassosIniciais();
    // The run indicators idle (the window's first show).
    void IndicarOcioso() { execucao_->IndicarExecucao(false); }

    // ---- one scheduler per data folder
    // Takes the schedule's lock in the data folder ("TarvoBackup.agenda.lock") when nobody holds it. While
    // another process (the window, the service) holds it, the monitor starts no scheduled run; manual runs go
    // on. Returns whether the schedule is now this process's; call it again (each tick) to take the schedule
    // over once the other process has ended. A lock file that cannot be opened counts as not taken.
    bool AssumirAgendamento();
    bool AgendamentoProprio() const { return travaAgenda_.Held(); }
    // When the next scheduled backup is due, as the monitoring indicator's hint says it ("Próximo backup: ..."):
    // what the service reports to systemd. Empty before monitoring was first switched on.
    const std::string &DicaProximoBackup() const { return monitor_.Dica(); }

    // ---- data files written by another process (the window, --executar) since this process last read or
    // wrote them: read again (nothing of this process is pending, since every post writes at once), then, when
    // the schedule is this process's, every job to its next time. Only between runs and outside an edit. Returns true
    // when they were read again.
    bool RelerArquivosAlterados();

    // ---- the one-second tick: the burner's messages reach the log, then (unless the schedule is paused) the
    // monitor's tick, which may run the scheduled backup before it returns.
    void Tique(bool agendamentoPausado = false);
    // The disc burner's queued messages reach the log: the tick does it, and a front end whose run lets
    // pending events through (the terminal) between ticks.
    void DespacharEventosGravador();

    // ---- commands
    // "Iniciar": the manual run of the job table's current row (nothing when the table is empty); what it came
    // to, an error that ended it included.
    run::ResultadoExecucao IniciarTrabalhoAtual();
    // The manual run of the job `idTrabalho` (made current; the disc drives are listed first when it burns a
    // copy); nullopt when there is no such job.
    std::optional<run::ResultadoExecucao> ExecutarTrabalho(int32_t idTrabalho);
    // The two Cancel toggles were clicked.
    void CancelarPrincipal();
    void CancelarRapido();
    // "Testar" of the current job's before-command ("Before") or after-command ("After"), outside any run.
    void TestarEvento(const std::string &evento);
    // "Testar envio": mails the run log as it stands.
    void EnviarRelatorioAgora();
    // The end of the program ("Sair", a termination signal, the end of a command), in one place. While a run or
    // a restore is in progress it only asks it to cancel and answers when to ask again (the caller keeps handling
    // its events meanwhile, so the run can return). Otherwise it stops the monitor's tick, waits for a disc copy
    // still writing, then closes the tables, writing what changed (a write failure is thrown once all three were
    // handled), and answers that the end is done. Does nothing after the first end.
    Encerramento Encerrar();
    bool Encerrada() const { return encerrada_; }

    // ---- off-site targets and the disc drives
    // The descriptions of the off-site targets that are switched on ("s3://bucket/prefix").
    std::vector<std::string> DestinosAtivos();
    // "Testar conexão" of a target's settings page: lists the bucket of the target in row `linha` of Destinos.xml's
    // table; the window keeps handling its events. Returns the answer as a text for the user.
    std::string TestarConexaoDestino(store::RowId linha);
    // The disc drives found by ListarGravadores, and the choice of the one the copies go to (nothing when it is
    // the current one already).
    std::vector<std::string> Gravadores();
    void SelecionarGravador(const std::string &gravador);

    // ---- the backup wizard
    // What the wizard works on: the job store, the next-run computation, the monitor's tick switched on once it
    // makes a job; its start-with-the-system entry is `tituloAplicativo` starting `executavel`, and
    // `aoLigarInicioComSistema` shows that the entry was switched on.
    wizard::DependenciasAssistente DependenciasAssistente(std::string tituloAplicativo,
                                                          std::filesystem::path executavel,
                                                          std::function<void()> aoLigarInicioComSistema);

    // ---- restore
    // The catalog of a job's backups (its points and every stored file's versions); nullopt when there is no job
    // with that id. Archives that cannot be read are named in the log; so is a runs' record that cannot be read
    // (each archive is then a point of its own).
    std::optional<restore::Catalogo> CatalogoDoTrabalho(int32_t idTrabalho);
    // The job's backup points without reading any archive; nullopt when there is no job with that id.
    std::optional<std::vector<restore::PontoBackup>> PontosDoTrabalho(int32_t idTrabalho);
    // A read of the job's whole catalog that logs nothing and holds what it needs, so it may run on another
    // thread: the local points are found now (this disk only), the job's S3 targets are listed by the read itself,
    // and a target that cannot be listed is among the catalog's warnings. nullopt when there is no job with that id.
    std::optional<std::function<restore::Catalogo()>> LeitorCatalogoDoTrabalho(int32_t idTrabalho);
    // A read of the catalog of these points (or of `soPonto` alone) that logs nothing and holds what it needs, so
    // it may run on another thread; the cache and the off-site copies of the last PontosDoTrabalho are used.
    std::function<restore::Catalogo()> LeitorCatalogo(std::vector<restore::PontoBackup> pontos,
                                                      std::optional<uint32_t> soPonto = std::nullopt) const;
    // The catalog of these points (or of `soPonto` alone), naming in the log what could not be read.
    restore::Catalogo LerCatalogo(std::vector<restore::PontoBackup> pontos,
                                  std::optional<uint32_t> soPonto = std::nullopt);
    // Restores what the request chooses, with its lines and totals in the log.
    restore::TotaisRestauracao Restaurar(const restore::Catalogo &catalogo, const restore::PedidoRestauracao &pedido);

    // The window's restore: on worker threads while the window answers, cancelled by the run's "Cancelar", refused
    // (nullopt) while a backup runs; a manual or scheduled run waits for it in turn (RestauracaoEmSegundoPlano.h).
    std::optional<restore::TotaisRestauracao> RestaurarEmSegundoPlano(const restore::Catalogo &catalogo,
                                                                      std::vector<restore::PedidoRestauracao> pedidos) {
        return restauracao_.Executar(catalogo, std::move(pedidos));
    }
    bool RestauracaoEmAndamento() const { return restauracao_.EmAndamento(); }

    // The parts, for the window's pages and the tests.
    store::JobStore &Dados() { return store_; }
    run::RunLog &Log() { return log_; }
    schedule::Agenda &Agenda() { return agenda_; }
    schedule::Monitor &Monitor() { return monitor_; }
    run::ExecucaoBackup &Execucao() { return *execucao_; }
    delivery::EntregasReais &Entregas() { return *entregas_; }
    // The jobs' state file (the last run of each job), beside the data files.
    store::EstadoTrabalhos &Estados() { return estados_; }
    // Which archives each run wrote, beside the jobs' state: a restore's backup points.
    run::RegistroExecucoes &RegistroExecucoes() { return registro_; }
    const platform::Clock &Relogio() const { return relogio_; }

private:
    // Opens the data files and hands each failure to `relatar`; whether every one was read.
    bool AbrirRelatando(const RelatoFalha &relatar);
    // The job's "ArquivoSaida"; nullopt when there is no job with that id.
    std::optional<std::string> ArquivoSaidaDoTrabalho(int32_t idTrabalho);
    // The runs' record that groups archives into points (one that cannot be read is named in the log: none).
    std::vector<run::ExecucaoRegistrada> ExecucoesRegistradas();
    void RegistrarEscritasProprias();

    platform::SystemClock relogioSistema_;
    const platform::Clock &relogio_;
    store::JobStore store_;
    run::RunLog log_;
    schedule::Agenda agenda_;
    schedule::Monitor monitor_;
    run::ArquivadorZip arquivador_;
    run::ExecutorComandos comandos_;
    run::VerificadorZip verificador_;
    VerificacaoEmSegundoPlano verificacao_; // the check above, off the run's thread
    store::EstadoTrabalhos estados_;
    run::RegistroExecucoes registro_;
    // The copies on off-site targets of the job whose points were listed last (read by its catalog).
    std::shared_ptr<restore::FonteArquivos> remotos_;
    std::unique_ptr<delivery::EntregasReais> entregas_;
    std::unique_ptr<run::ExecucaoBackup> execucao_;
    RestauracaoEmSegundoPlano restauracao_; // the monitor reaches the run through it
    std::filesystem::path pasta_;
    platform::FileLock travaAgenda_;
    CarimboArquivos carimbo_;
    store::Subscription escutaEscritas_;
    bool escritaPropria_ = false;
    bool encerrada_ = false;
    std::string ultimaFalhaRecarga_;
    std::function<bool()> definirPrioridade_;
    // Last: its thread, interrupted and joined first at the end, touches nothing of the rest.
    std::unique_ptr<update::AtualizacaoPartida> atualizacao_;
};

} // namespace tarvo::session
