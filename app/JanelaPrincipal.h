#pragma once
// The main window: holds the program's session (job store, run log, monitor, run, deliveries) and the tray
// icon for the life of the process, and drives the monitor's one-second tick. This file holds its start-up and
// lifecycle: creation (FormCreate), first show (FormShow), AppStart, close to the tray (FormClose), "Sair", the
// start-with-the-system switch and the balloons. The commands of the ribbon, the pages and the lists are in
// JanelaPrincipalComandos.cpp; the window's parts have files of their own.
#include "app/AcompanhamentoAtualizacao.h"
#include "app/AvisoSituacao.h"
#include "app/BarraStatus.h"
#include "app/ComandosExecucao.h"
#include "app/Dialogos.h"
#include "app/EscolhaTrabalho.h"
#include "app/FaixaComandos.h"
#include "app/IconeBandeja.h"
#include "app/LogViewWidget.h"
#include "app/PaginaAvancado.h"
#include "app/PaginaEmail.h"
#include "app/PaginaFtp.h"
#include "app/PaginaOrigem.h"
#include "app/PaginaS3.h"
#include "app/PaginaVisualizar.h"
#include "app/RunViewWidget.h"
#include "platform/DateTime.h"
#include "run/RunLog.h"
#include "session/Sessao.h"
#include "store/JobStore.h"

#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

namespace tarvo::app {

struct ConfiguracaoPrincipal {
    std::filesystem::path pastaPrograma;           // data files and log file (platform::DataFolder)
    bool instalado = false;                        // installed by the package manager: no self-replacement
    std::vector<std::string> linhasInicio;         // logged right after the start-up line (the data folder)
    std::filesystem::path executavel;              // written into the start-with-the-system entry
    std::function<bool()> definirPrioridadeOcioso; // empty: platform::SetIdlePriority
    bool mostrarMensagens = true;                  // message boxes; off where nobody can answer them (offscreen)
    const platform::Clock *relogio = nullptr;      // nullptr: the system clock
    Dialogos *dialogos = nullptr;                  // nullptr: the real dialogs; tests answer them themselves
};

// The pages of the page area, in order; their tabs are never shown.
enum PaginaPrincipal {
    PaginaEmailConfig,
    PaginaOrigemTrabalhos,
    PaginaVisualizarBackups,
    PaginaAvancadoDisco,
    PaginaFtpConfig,
    PaginaS3Config
};

class TfrmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: opens the data files, idle priority, caption, first log line, size, menu check mark.
    explicit TfrmPrincipal(ConfiguracaoPrincipal configuracao, QWidget *parent = nullptr);
    ~TfrmPrincipal() override;

    // Start-up steps 6 and 7: automatic start (tray, hidden, minimized) or normal start.
    void DefinirModoInicio(bool automatico);
    void AppStart();
    // The start-up steps after the update step: reschedule, drive list, monitoring on, the tick; then the end of
    // the program when an update was started.
    void PassosAposAtualizacao(tarvo::update::ResultadoAtualizacao atualizacao);
    // Start-up step 9: the window becomes visible (only the tray icon after an automatic start).
    void ExibirJanela();

    void MostrarBalao(const std::string &titulo, const std::string &texto);
    void MinimizarParaBandeja();
    void RestaurarDaBandeja();

    // The backup wizard (wizard/janela): at a normal start unless autoWizard says not to, and at any time by
    // "Novo assistido". Both show it modally; a finished wizard leaves a new job in the store.
    void OferecerAssistenteNoInicio();
    void AbrirAssistente();

    void Sair1Click();
    // "Pausar agendamento" / "Retomar agendamento": while paused no scheduled backup starts; resuming moves
    // every job to its next time (what was missed is not made up).
    void AlternarPausaAgendamento();
    void IniciarjuntocomoWindows1Click();
    // The end of the process asked by a signal or the end of the session: the same as "Sair".
    void EncerrarPrograma();
    // The end of the session (Sessao::Encerrar) with the tick stopped; while a run is being cancelled it says when
    // to ask again.
    session::Encerramento FecharTabelas();
    bool Encerrando() const { return encerrando_; }

    session::Sessao &Sessao() { return *sessao_; }
    store::JobStore &Dados() { return sessao_->Dados(); }
    run::RunLog &Log() { return sessao_->Log(); }
    RunViewWidget &VisaoExecucao() { return *visaoExecucao_; }
    ComandosExecucao &Comandos() { return *comandosExecucao_; }
    QTimer &Timer1() { return timer1_; } // the monitor's one-second tick
    IconeBandeja &Bandeja() { return *bandeja_; }
    BarraStatus &Barra() { return *barra_; }
    LogViewWidget &JanelaLog() { return *logView_; }
    bool AvisoFechamentoMostrado() const { return avisoFechamentoMostrado_; }
    // "Agendamento pelo serviço" in the status bar, shown while another process runs the schedule.
    QLabel &AvisoAgendamento() { return *avisoAgendamento_; }

    // The window's parts, for the run's view, the monitor's display and the tests.
    FaixaComandos &Faixa() { return *faixa_; }
    QStackedWidget &Paginas() { return *paginas_; }
    PaginaOrigem &Origem() { return *origem_; }
    PaginaEmail &Email() { return *email_; }
    PaginaFtp &Ftp() { return *ftp_; }
    PaginaS3 &S3() { return *s3_; }
    PaginaAvancado &Avancado() { return *avancado_; }
    PaginaVisualizar &Visualizar() { return *visualizar_; }
    AvisoSituacao &Aviso() { return *aviso_; }

    // The reschedule step run when the schedule editor closes; by default the next-run computation of every
    // job, the earliest made current (the session's ReagendarTrabalhos); tests count it instead.
    void DefinirReagendamento(std::function<void()> reagendar) { reagendar_ = std::move(reagendar); }

    // Commands (named after their controls), public so that the keyboard, the tests and the run can call them.
    void btnNovoClick();
    void btnEditarTrabClick();
    void btnNovoWzrdClick();
    void btnIniciarClick();
    void dxbrlrgbtn11Click();
    void btnEditarAgendClick();
    void dxbrbtn29Click();
    void dxbrbtn30Click();
    void btnEventosClick();
    void btnHistorClick();
    // "Restaurar" (toggle): page "Visualizar" with the current job's backups while pressed, page "Origem" after.
    void btnRestaurarClick();
    void BtnConfigEmailClick();
    void BtnFTPClick();
    void BtnS3Click();
    void btn2Click();
    void cxButton1Click();
    void cxbtnbtn1Click();
    void cxbtnbtn6Click();
    void btn1Click();
    void btn6Click();
    void btn4Click();
    void btn5Click();
    void Subpastas1Click();
    void Backupsomentedapastaespecificada1Click();
    void Editarmscara1Click();
    void acprtpmn1Popup();
    void RibbonTabChanged(int aba);
    void ExcluirTrabalho();
    void ExcluirArquivo();

    // The common step of the three panel toggles, after `botao` changed its pressed state.
    void AlternarPainel(QToolButton *botao);
    // The program chooser of the events editor for `campo` (BeforeEvent_ExeFile or AfterEvent_ExeFile).
    void EscolherPrograma(const std::string &campo);

protected:
    void closeEvent(QCloseEvent *evento) override; // FormClose
    void showEvent(QShowEvent *evento) override;   // FormShow on the first show
    void changeEvent(QEvent *evento) override;     // the window's minimize goes to the tray

private:
    // The current file entry's "SubPastas" set to `subpastas` and stored (nothing when there is no entry).
    void DefinirSubpastas(bool subpastas);
    void FormCreate();
    void FormShow();
    void Timer1Timer();
    // The tray's tooltip: the last outcome and the next backup (or that the schedule is paused).
    void AtualizarResumoBandeja();
    // A job stored, changed or deleted joins the schedule at once: a reschedule once the change is complete.
    void AgendarAposGravar();
    // The reschedule step, the chosen job current again afterwards.
    void Reagendar();
    bool PodeOcultarNaBandeja() const;
    void MostrarErro(const std::string &texto);
    void CriarPartes();
    void LigarComandos();
    // Runs a command; an error that escapes it is shown in a message box, as the event loop does.
    void Executar(const std::function<void()> &comando);
    // An error of a command, a field or a list cell: logged and shown in a message box.
    void RelatarErro(const std::string &erro);
    // Writes what the user typed into a field still being edited, before a command works on the row.
    bool GravarCamposPendentes();
    void PostarConfig();
    // Takes the schedule of the data folder when nobody else runs it (one scheduler per data folder), and
    // shows in the status bar when the service has it.
    void AssumirAgendamento();

    ConfiguracaoPrincipal configuracao_;
    std::unique_ptr<Dialogos> dialogosProprios_;
    Dialogos *dialogos_ = nullptr;
    std::function<void()> reagendar_;
    bool alternando_ = false; // AlternarPainel is releasing the other toggles
    FaixaComandos *faixa_ = nullptr;
    QStackedWidget *paginas_ = nullptr;
    BarraStatus *barra_ = nullptr;
    PaginaOrigem *origem_ = nullptr;
    PaginaEmail *email_ = nullptr;
    PaginaFtp *ftp_ = nullptr;
    PaginaS3 *s3_ = nullptr;
    PaginaAvancado *avancado_ = nullptr;
    PaginaVisualizar *visualizar_ = nullptr;
    store::Subscription visualizarSegueTrabalho_;
    std::unique_ptr<AvisoSituacao> aviso_;     // reads the session and the job list: goes before both
    std::unique_ptr<EscolhaTrabalho> escolha_; // listens to the job table: goes before the session
    store::Subscription reagendarAoGravar_;
    bool reagendamentoPendente_ = false;
    LogViewWidget *logView_ = nullptr;
    std::unique_ptr<IconeBandeja> bandeja_;
    RunViewWidget *visaoExecucao_ = nullptr;
    std::unique_ptr<session::Sessao> sessao_;
    ComandosExecucao *comandosExecucao_ = nullptr;
    QLabel *avisoAgendamento_ = nullptr;
    QTimer timer1_;
    std::string ultimoErroTique_; // told once while the same error repeats
    bool agendamentoPausado_ = false;
    bool avisoFechamentoMostrado_ = false;
    bool formShowExecutado_ = false;
    std::unique_ptr<AcompanhamentoAtualizacao> atualizacao_;
    bool centralizada_ = false;
    bool encerrando_ = false;
};

} // namespace tarvo::app
