#include "app/JanelaPrincipal.h"

#include "app/AcompanhamentoAtualizacao.h"
#include "app/ComandosExecucao.h"
#include "app/TextosAplicativo.h"
#include "app/VigiaArquivosDados.h"
#include "platform/Autostart.h"
#include "platform/VersaoPrograma.h"
#include "schedule/CombinarDataHora.h"
#include "update/ConfiguracaoAtualizacao.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace tarvo::app {
namespace {

constexpr int kLargura = 740;
constexpr int kAltura = 640;

} // namespace

TfrmPrincipal::TfrmPrincipal(ConfiguracaoPrincipal configuracao, QWidget *parent)
    : QMainWindow(parent), configuracao_(std::move(configuracao)), bandeja_(std::make_unique<IconeBandeja>()) {
    if (configuracao_.dialogos) {
        dialogos_ = configuracao_.dialogos;
    } else {
        dialogosProprios_ = std::make_unique<DialogosQt>(this);
        dialogos_ = dialogosProprios_.get();
    }
    setWindowTitle(QString::fromUtf8(kLegendaBase));
    // The status bar and the log view come first: the session reports to them from its creation on.
    barra_ = new BarraStatus(this);
    setStatusBar(barra_);
    logView_ = new LogViewWidget(barra_->TextoMensagem(), this);
    visaoExecucao_ = new RunViewWidget(*this, *barra_, barra_->TextoMensagem(), *bandeja_);
    if (!configuracao_.mostrarMensagens)
        visaoExecucao_->aoMostrarMensagem = [this](const std::string &texto) { Log().AdicionarLog(texto, 0); };
    barra_->Colocar(BarraStatus::ProgressoItem, &visaoExecucao_->ProgressoItem());
    barra_->Colocar(BarraStatus::Monitoramento, &visaoExecucao_->IndicadorMonitoramento());
    barra_->Colocar(BarraStatus::Espera, &visaoExecucao_->FaixaEspera(), false); // while a command runs
    barra_->Colocar(BarraStatus::DataHora, visaoExecucao_->RelogioData().parentWidget());
    barra_->Colocar(BarraStatus::Mensagens, &visaoExecucao_->TextoProgresso(), false); // while the bar is shown
    avisoAgendamento_ = new QLabel(QString::fromUtf8(kAgendamentoPeloServico), barra_);
    avisoAgendamento_->setAccessibleName(avisoAgendamento_->text());
    barra_->addPermanentWidget(avisoAgendamento_);
    avisoAgendamento_->hide();
    session::Opcoes opcoes;
    opcoes.pasta = configuracao_.pastaPrograma;
    opcoes.relogio = configuracao_.relogio;
    if (configuracao_.definirPrioridadeOcioso)
        opcoes.definirPrioridade = configuracao_.definirPrioridadeOcioso;
    sessao_ = std::make_unique<session::Sessao>(
        std::move(opcoes), session::Visoes{*visaoExecucao_, visaoExecucao_, logView_, visaoExecucao_});
    comandosExecucao_ = new ComandosExecucao(*this, *sessao_, *visaoExecucao_);
    reagendar_ = [this] { sessao_->ReagendarTrabalhos(); };
    timer1_.setInterval(1000);
    connect(&timer1_, &QTimer::timeout, this, &TfrmPrincipal::Timer1Timer);
    setWindowIcon(bandeja_->IconeAtual());

    connect(&bandeja_->Sair1(), &QAction::triggered, this, &TfrmPrincipal::Sair1Click);
    connect(&bandeja_->FazerBackupAgora(), &QAction::triggered, this,
            [this] { Executar([this] { btnIniciarClick(); }); });
    connect(&bandeja_->PausarAgendamento(), &QAction::triggered, this,
            [this] { Executar([this] { AlternarPausaAgendamento(); }); });
    connect(&bandeja_->IniciarjuntocomoWindows1(), &QAction::triggered, this,
            &TfrmPrincipal::IniciarjuntocomoWindows1Click);
    connect(bandeja_.get(), &IconeBandeja::RestaurarSolicitado, this, &TfrmPrincipal::RestaurarDaBandeja);
    // Without a tray the tray menu's commands stay reachable from the window.
    if (!IconeBandeja::BandejaDisponivel()) {
        QMenu *menu = menuBar()->addMenu(QStringLiteral("&Programa"));
        menu->addAction(&bandeja_->FazerBackupAgora());
        menu->addAction(&bandeja_->PausarAgendamento());
        menu->addSeparator();
        menu->addAction(&bandeja_->IniciarjuntocomoWindows1());
        menu->addSeparator();
        menu->addAction(&bandeja_->Sair1());
    }

    FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() {
    timer1_.stop();
    aviso_.reset();
    reagendarAoGravar_.Reset();
    visualizarSegueTrabalho_.Reset();
    escolha_.reset();
    // The pages read the store until they go; they go first, while the store still exists.
    Log().SetView(nullptr);
    delete takeCentralWidget();
    sessao_.reset(); // before the views it reports to
}

// The one-second tick. An error escaping it (a data file that cannot be written after a scheduled run) is
// logged and told once, not every second; the next tick goes on watching the schedule.
void TfrmPrincipal::Timer1Timer() {
    std::string erro;
    try {
        AssumirAgendamento(); // the service may have ended: its schedule passes to this window
        if (agendamentoPausado_) {
            // Paused: the disc copy's messages and the status clock go on; the due time is not looked at.
            sessao_->Tique(true);
            const platform::TDateTime agora = sessao_->Relogio().Now();
            visaoExecucao_->AtualizarRelogio(schedule::Monitor::TextoRelogioData(agora),
                                             platform::FormatLongTime(agora));
        } else {
            escolha_->Reposicionar([this] { sessao_->Tique(); });
        }
        if (aviso_)
            aviso_->Tique();
        AtualizarResumoBandeja();
    } catch (const std::exception &e) {
        erro = e.what();
    } catch (...) {
        erro = "Erro desconhecido.";
    }
    if (erro.empty() || erro == ultimoErroTique_) {
        ultimoErroTique_ = erro;
        return;
    }
    ultimoErroTique_ = erro;
    try {
        Log().AdicionarLog("Erro: " + erro, 0);
    } catch (...) {
    }
    MostrarErro(erro);
}

void TfrmPrincipal::AtualizarResumoBandeja() {
    std::string proximo;
    if (agendamentoPausado_)
        proximo = "Próximo backup: agendamento pausado";
    else if (!Dados().Trabalhos().IsEmpty() && sessao_->Monitor().ProximoDisparo() > 0)
        proximo = "Próximo backup: " + schedule::TextoDataHora(sessao_->Monitor().ProximoDisparo());
    bandeja_->DefinirResumo(aviso_ ? aviso_->UltimoResumo() : std::string(), proximo);
}

void TfrmPrincipal::AlternarPausaAgendamento() {
    agendamentoPausado_ = !agendamentoPausado_;
    bandeja_->DefinirPausado(agendamentoPausado_);
    if (agendamentoPausado_) {
        Log().AdicionarLog("Agendamento pausado: nenhum backup agendado será iniciado até que seja retomado.", 0);
    } else {
        Log().AdicionarLog("Agendamento retomado.", 0);
        Reagendar();
    }
    AtualizarResumoBandeja();
}

void TfrmPrincipal::Reagendar() {
    reagendamentoPendente_ = false;
    escolha_->Reposicionar([this] { sessao_->ReagendarTrabalhos(); });
}

void TfrmPrincipal::AgendarAposGravar() {
    // Rows of the job table stored or deleted by the person (not by a reschedule or a run, which schedule
    // themselves): the due time follows them as soon as the change is complete, outside the table's notice.
    // Before the tick runs (start-up) there is no schedule to follow yet: AppStart reschedules every job.
    if (!timer1_.isActive() || reagendamentoPendente_ || escolha_->Reposicionando() || sessao_->Execucao().EmExecucao())
        return;
    reagendamentoPendente_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!reagendamentoPendente_)
            return; // a reschedule came first
        reagendamentoPendente_ = false;
        const store::TableState estado = Dados().Trabalhos().State();
        if (encerrando_ || sessao_->Encerrada() || sessao_->Execucao().EmExecucao() ||
            (estado != store::TableState::Browse))
            return; // a job still being edited joins when it is stored; a run reschedules at its end
        Executar([this] { Reagendar(); });
    });
}

void TfrmPrincipal::FormCreate() {
    setWindowTitle(windowTitle() + QLatin1Char(' ') + QString::fromStdString(platform::VersaoPrograma()));
    Log().AdicionarLog(kMensagemInicio, 0);
    for (const std::string &linha : configuracao_.linhasInicio)
        Log().AdicionarLog(linha, 0);
    // A data file that cannot be read leaves its table closed and the file untouched; the program goes on.
    sessao_->Iniciar([this](const store::JobStore::FalhaAbertura &falha) {
        Log().AdicionarLog(falha.Texto() + " A tabela ficou fechada e o arquivo não será gravado.", 0);
        MostrarErro(falha.mensagem + "\n\n" + falha.arquivo.string());
    });
    // The parts are bound to the open tables.
    CriarPartes();
    // What other processes of the program write to the data files shows here as it comes (not in a run's midst).
    new VigiaArquivosDados(
        configuracao_.pastaPrograma,
        [this] {
            if (!sessao_ || sessao_->Execucao().EmExecucao())
                return false;
            sessao_->RecarregarArquivosDados();
            return true;
        },
        this);
    resize(kLargura, kAltura);
    bandeja_->IniciarjuntocomoWindows1().setChecked(platform::IsAutostartEnabled(kTituloAplicativo));
}

void TfrmPrincipal::MostrarErro(const std::string &texto) {
    if (configuracao_.mostrarMensagens || configuracao_.dialogos)
        dialogos_->Erro(QString::fromStdString(texto));
}

void TfrmPrincipal::DefinirModoInicio(bool automatico) {
    if (automatico) {
        bandeja_->Mostrar();
        MinimizarParaBandeja();
        setWindowState(windowState() | Qt::WindowMinimized);
    } else {
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
}

// The update step first; then the reschedule, the disc drive list, monitoring on, and the one-second tick. A
// check that asks the network goes on in the background while the window works; the steps after it wait for
// its end, so no scheduled run starts that a started update would cut short.
void TfrmPrincipal::AppStart() {
    const auto atualizacao = sessao_->IniciarAtualizacao(configuracao_.executavel, configuracao_.instalado,
                                                         update::ConfiguracaoDaCompilacao());
    if (atualizacao == update::ResultadoAtualizacao::ProgramaSubstituido) {
        encerrando_ = true; // the updater instance: nothing else of the start runs
        return;
    }
    if (sessao_->AtualizacaoEmAndamento()) {
        atualizacao_ = std::make_unique<AcompanhamentoAtualizacao>(*sessao_);
        connect(atualizacao_.get(), &AcompanhamentoAtualizacao::Concluida, this, &TfrmPrincipal::PassosAposAtualizacao);
        atualizacao_->Acompanhar();
        return;
    }
    PassosAposAtualizacao(update::ResultadoAtualizacao::Continuar);
    // A started update lets the rest of this step run; the program then ends instead of waiting for events.
    if (atualizacao == update::ResultadoAtualizacao::AtualizacaoIniciada)
        encerrando_ = true;
}

void TfrmPrincipal::PassosAposAtualizacao(update::ResultadoAtualizacao atualizacao) {
    AssumirAgendamento();
    sessao_->PassosIniciais();
    QStringList gravadores;
    for (const std::string &unidade : sessao_->Gravadores())
        gravadores << QString::fromStdString(unidade);
    avancado_->PreencherGravadores(gravadores);
    aviso_->Verificar(); // the jobs in trouble, told at every start
    timer1_.start();
    // A check that ended in the background with a started update: the program ends now, in order.
    if (atualizacao == update::ResultadoAtualizacao::AtualizacaoIniciada)
        EncerrarPrograma();
}

void TfrmPrincipal::AssumirAgendamento() {
    avisoAgendamento_->setVisible(!sessao_->AssumirAgendamento());
}

void TfrmPrincipal::ExibirJanela() {
    if (windowState() & Qt::WindowMinimized) {
        if (IconeBandeja::BandejaDisponivel()) {
            FormShow(); // shown only as the tray icon
            return;
        }
        showMinimized();
        return;
    }
    show();
}

void TfrmPrincipal::showEvent(QShowEvent *evento) {
    QMainWindow::showEvent(evento);
    if (!centralizada_) {
        centralizada_ = true;
        if (QScreen *tela = screen())
            move(tela->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    FormShow();
}

// Runs once, at the first show: the tray icon, the reschedule step, the run indicators idle.
void TfrmPrincipal::FormShow() {
    if (formShowExecutado_)
        return;
    formShowExecutado_ = true;
    bandeja_->Mostrar();
    Reagendar();
    sessao_->IndicarOcioso();
}

void TfrmPrincipal::closeEvent(QCloseEvent *evento) {
    if (encerrando_) {
        evento->accept();
        return;
    }
    MinimizarParaBandeja();
    evento->ignore();
    if (!avisoFechamentoMostrado_) {
        avisoFechamentoMostrado_ = true;
        MostrarBalao(std::string(kTituloAplicativo) + " " + platform::VersaoPrograma(), kAvisoFechamento);
    }
}

void TfrmPrincipal::changeEvent(QEvent *evento) {
    QMainWindow::changeEvent(evento);
    if (evento->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && isVisible() &&
        PodeOcultarNaBandeja())
        QTimer::singleShot(0, this, [this] {
            if (windowState() & Qt::WindowMinimized)
                hide();
        });
}

void TfrmPrincipal::MostrarBalao(const std::string &titulo, const std::string &texto) {
    bandeja_->MostrarBalao(titulo, texto);
}

// With a tray only the icon remains; without one the window stays reachable in the task bar.
bool TfrmPrincipal::PodeOcultarNaBandeja() const {
    return IconeBandeja::BandejaDisponivel() && bandeja_->Visivel();
}

void TfrmPrincipal::MinimizarParaBandeja() {
    if (PodeOcultarNaBandeja())
        hide();
    else if (isVisible())
        showMinimized();
}

void TfrmPrincipal::RestaurarDaBandeja() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmPrincipal::IniciarjuntocomoWindows1Click() {
    // The item has already flipped its check mark. A failure is silent; the item keeps the user's mark.
    platform::SetAutostartEnabled(kTituloAplicativo, configuracao_.executavel,
                                  bandeja_->IniciarjuntocomoWindows1().isChecked());
}

session::Encerramento TfrmPrincipal::FecharTabelas() {
    timer1_.stop();
    return sessao_->Encerrar();
}

void TfrmPrincipal::Sair1Click() {
    // "Sair" (or a termination signal) may reach us from inside a run or a restore, while it lets the window process
    // its events: the session then only asks the run to cancel, and the end comes once the run has returned to the
    // event loop.
    session::Encerramento fim{true};
    try {
        fim = FecharTabelas();
    } catch (const std::exception &e) {
        // The tables are closed either way; say what could not be written before the program ends.
        Log().AdicionarLog(e.what(), 0);
        MostrarErro(e.what());
    }
    if (!fim) {
        QTimer::singleShot(fim.perguntarDeNovoEm, this, &TfrmPrincipal::Sair1Click);
        return;
    }
    encerrando_ = true;
    // exit, not quit: quit would first ask the windows to close, and closing only hides this one.
    QCoreApplication::exit(0);
}

void TfrmPrincipal::EncerrarPrograma() {
    Sair1Click();
}

} // namespace tarvo::app
