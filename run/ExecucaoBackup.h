#pragma once
// The backup run's course: the manual run ("Iniciar"), the scheduled run, the run body over the job's file entries
// (each archived by ArquivarEntrada), the archive writer's event handlers, the Cancel toggles, and the record of
// the run's outcome. The job's commands are EventosTrabalho. Everything runs on the thread that drives the window
// (or the command line); the window is reached through RunView and RunStatusView.
//
// A run works on the job that was current when it started, and on that job's entries, whatever becomes
// current meanwhile. At most one run body executes at a time; a second request is refused with a log line.
#include "platform/DateTime.h"
#include "run/Arquivador.h"
#include "run/ComandoExterno.h"
#include "run/Entregas.h"
#include "run/EventosTrabalho.h"
#include "run/NomeArquivoBackup.h"
#include "run/ProgressoExecucao.h"
#include "run/RegistroExecucoes.h"
#include "run/ResultadoExecucao.h"
#include "run/RunLog.h"
#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "run/TrabalhoExecucao.h"
#include "run/VerificacaoArquivo.h"
#include "schedule/ExecucaoAgendada.h"
#include "store/EstadoTrabalhos.h"
#include "store/JobStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace tarvo::run {

// How a wrapper ended: the run reached its end, or an error ended it early (its message already shown).
enum class FimExecucao { Concluida, Erro };

class ExecucaoBackup final : public schedule::ExecucaoAgendada {
public:
    struct Dependencias {
        store::JobStore &store;
        RunLog &log;
        RunView &view;
        Arquivador &arquivador;
        schedule::ControleMonitor &agenda;
        const platform::Clock &relogio;
        // Starts the job's commands; the Cancel toggle ends the one started last.
        ExecutorComandos &comandos;
        Entregas *entregas = nullptr; // null: no disc copy, upload or e-mail report
        // Reads each archive back right after it is closed; null: archives are not checked.
        VerificadorArquivo *verificador = nullptr;
        // Where each run's outcome is recorded (the jobs' state file beside the data files); null: nowhere.
        store::EstadoTrabalhos *estados = nullptr;
        // Where the archives of each run are recorded, so a restore sees a run as one backup point; null: nowhere.
        RegistroExecucoes *registro = nullptr;
        // The window's bars, indicators, tray and Cancel toggles; null: nothing shows them (the terminal).
        RunStatusView *indicadores = nullptr;
        // Where the records of the last good archive of each file entry are kept, so the next run copies the
        // entries of unchanged files (Reaproveitamento.h); empty: every file is compressed.
        std::filesystem::path pastaReaproveitamento = {};
    };

    explicit ExecucaoBackup(Dependencias dependencias);
    ExecucaoBackup(const ExecucaoBackup &) = delete;
    ExecucaoBackup &operator=(const ExecucaoBackup &) = delete;

    // The manual run of the current job ("Iniciar").
    FimExecucao btnIniciarClick();
    // The scheduled run of the current job (the monitor has made the due job current).
    void ExecutarBackupAgendado() override;
    bool ExecucaoEmAndamento() const override { return emExecucao_; }

    // The main Cancel toggle was clicked: flips it, and ends the external command started last if it still runs.
    // The run owns the toggles' down state (the cancel request); the view only shows it.
    void dxbrlrgbtn11Click();
    // The quick-access Cancel toggle was clicked: flips it, enables the main window and acts as one click on the
    // main toggle.
    void dxBarButton10Click();

    // Runs the current job's command for "Before" or "After" ("Testar" buttons), outside any run.
    void ExecutarEvento(const std::string &evento);

    // The run indicators between running and idle: monitoring indicator (enabled and on when idle), tray
    // animation, overall progress bar. The window's first show sets them idle too.
    void IndicarExecucao(bool ativo);

    bool EmExecucao() const { return emExecucao_; }
    bool CancelamentoSolicitado() const { return cancelarPrincipal_ || cancelarRapido_; }
    const std::string &UltimoArquivoInformado() const { return ultimoArquivoInformado_; }
    // Files the writer could not read or process, since this object was made.
    int ArquivosIgnorados() const { return arquivosIgnorados_; }
    // Files that kept changing while they were read (archived as last read, counted as left out).
    int ArquivosAlterados() const { return arquivosAlterados_; }
    // Archives that could not be written (an error while adding or closing, a destination refused).
    int ArquivosComErro() const { return arquivosComErro_; }
    // What the last run body (or the wrapper around it) came to; reset when a run body starts.
    const ResultadoExecucao &Resultado() const { return resultado_; }

private:
    FimExecucao Executar(bool agendado);
    void Cabecalho(const char *tipo, const std::string &descricao);
    void Rodape();
    void PassoExecucao(const TrabalhoExecucao &trabalho);
    void ExecutarBackup(const TrabalhoExecucao &trabalho);
    void ProcessarArquivos(const TrabalhoExecucao &trabalho);
    struct Item {
        std::string caminhoArquivo;
        bool isPasta = false;
        bool subPastas = false;
        std::string mascara;
    };
    void ConfigurarItem(const TrabalhoExecucao &trabalho, const Item &item);
    void CompactarItem(const TrabalhoExecucao &trabalho, const Item &item);
    bool DestinoAceito(const TrabalhoExecucao &trabalho, const DestinoDividido &destino);
    void RegistrarOrigemAusente(const Item &item);
    // An archive that could not be written: the failure in the log, the run's outcome and the job's state.
    void FalhaDeArquivo(const std::string &mensagem);
    void EntregarEReter(const TrabalhoExecucao &trabalho, const DestinoDividido &destino, const std::string &caminho);
    void EncerrarComErro(const std::string &mensagem);
    bool VerificarArquivoGravado(const std::string &caminho);
    // Reuse of unchanged files around one entry's add: the record read before, the counts logged after, the
    // record of the archive written once it passed the check.
    void PrepararReaproveitamento(const TrabalhoExecucao &trabalho, const Item &item);
    void RegistrarReaproveitamento(bool verificado);
    void AnotarErro(const std::string &mensagem);
    void MarcarInicioNoEstado();
    // Records the run in the jobs' state file; the outcome recorded (none for a refused request).
    std::optional<store::EstadoTrabalho> RegistrarEstadoDaExecucao();
    // The end of a scheduled run told in a balloon: the job and its outcome with the reason.
    void BalaoDoFim(const std::string &descricao, const std::optional<store::EstadoTrabalho> &estado);
    void EncerrarCancelamento();
    void LiberarCancelar();
    // False when a waited-for command could not be started or ended with a failure.
    bool ExecutarEventoDe(const TrabalhoExecucao &trabalho, const std::string &evento);
    void ExecutarEventoAntes(const TrabalhoExecucao &trabalho);
    void EnviarRelatorioSeConfigurado();
    bool ConfigBooleano(const std::string &campo);

    void abzpr1OverallProgress(double progresso, bool &cancelar);
    void MostrarProgresso();
    void abzpr1FileProgress(const std::string &arquivo, double progresso, bool &cancelar);
    void abzpr1ProcessFileFailure(const std::string &arquivo, const std::string &mensagem);
    void ArquivoAlteradoDuranteLeitura(const std::string &mensagem);

    Dependencias d_;
    SilentRunStatusView semIndicadores_;
    RunStatusView &indicadores_;
    EventosTrabalho eventos_;
    bool emExecucao_ = false;
    bool cancelarPrincipal_ = false, cancelarRapido_ = false;
    std::string ultimoArquivoInformado_;
    ProgressoExecucao progresso_;
    int arquivosIgnorados_ = 0;
    int arquivosAlterados_ = 0;
    int arquivosComErro_ = 0;
    ResultadoExecucao resultado_;
    // The archives this run wrote: retention never deletes them.
    std::set<std::string> arquivosDestaExecucao_;
    // A failed before-command (a failed dump) must not cost the good archives already there.
    bool pularRetencao_ = false;
    // A progress handler set the cancel flag during the current add, so the add was rolled back.
    bool adicaoCancelada_ = false;
    // The current add copies the entries of unchanged files from the entry's previous archive.
    bool reaproveitando_ = false;

    // What the jobs' state file records of the run in progress besides its outcome (resultado_); set when the
    // run body is entered and recorded by the wrapper that entered it.
    struct Andamento {
        // Declared so that std::optional sees it default-constructible while this class is still being read.
        Andamento() {}
        int32_t idTrabalho = 0;
        platform::TDateTime inicio = 0;
        std::string erro;                 // the first error
        std::string arquivo;              // the newest archive written
        std::optional<uint64_t> tamanho;  // its size as written
        platform::FileLock marcaDeInicio; // held until the run's end is recorded (or could not be)
        int verificados = 0, naoVerificados = 0;
        bool origemAusente = false; // an entry's folder or file was not found: no backup of it was made
    };
    std::optional<Andamento> andamento_;
};

} // namespace tarvo::run
