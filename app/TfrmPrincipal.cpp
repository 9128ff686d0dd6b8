#include "app/TfrmPrincipal.h"

#include "app/TextosAplicativo.h"
#include "platform/Autostart.h"
#include "platform/Priority.h"
#include "platform/Version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace tarvo::app {
namespace {

constexpr int kLargura = 740;
constexpr int kAltura = 640;

const platform::Clock &RelogioDe(const ConfiguracaoPrincipal &c, const platform::Clock &sistema) {
    return c.relogio ? *c.relogio : sistema;
}

} // namespace

TfrmPrincipal::TfrmPrincipal(ConfiguracaoPrincipal configuracao, QWidget *parent)
    : QMainWindow(parent), configuracao_(std::move(configuracao)), dados_(configuracao_.pastaPrograma),
      log_(configuracao_.pastaPrograma / "TarvoBackup.log", RelogioDe(configuracao_, relogioSistema_)),
      bandeja_(std::make_unique<IconeBandeja>()) {
    dados_.SetClock(&RelogioDe(configuracao_, relogioSistema_));
    setWindowTitle(QString::fromUtf8(kLegendaBase));
    for (size_t i = 0; i < paineis_.size(); ++i) {
        paineis_[i] = new QLabel(this);
        statusBar()->addWidget(paineis_[i], i == 2 ? 1 : 0);
    }
    paineis_[0]->setMinimumWidth(60);
    paineis_[1]->setMinimumWidth(60);
    logView_ = new LogViewWidget(*paineis_[2], this);
    setCentralWidget(logView_);
    log_.SetView(logView_);
    setWindowIcon(bandeja_->IconeAtual());

    connect(&bandeja_->Sair1(), &QAction::triggered, this, &TfrmPrincipal::Sair1Click);
    connect(&bandeja_->IniciarjuntocomoWindows1(), &QAction::triggered, this,
            &TfrmPrincipal::IniciarjuntocomoWindows1Click);
    connect(bandeja_.get(), &IconeBandeja::RestaurarSolicitado, this, &TfrmPrincipal::RestaurarDaBandeja);
    // Without a tray the tray menu's commands stay reachable from the window.
    if (!IconeBandeja::BandejaDisponivel()) {
        QMenu *menu = menuBar()->addMenu(QStringLiteral("&Programa"));
        menu->addAction(&bandeja_->IniciarjuntocomoWindows1());
        menu->addSeparator();
        menu->addAction(&bandeja_->Sair1());
    }

    FormCreate();
}

TfrmPrincipal::~TfrmPrincipal() {
    log_.SetView(nullptr);
}

void TfrmPrincipal::FormCreate() {
    dados_.AbrirArquivosDados(true);
    if (configuracao_.definirPrioridadeOcioso)
        configuracao_.definirPrioridadeOcioso();
    else
        platform::SetIdlePriority();
    setWindowTitle(windowTitle() + QLatin1Char(' ') + QString::fromUtf8(platform::kVersaoPrograma));
    log_.AdicionarLog(kMensagemInicio, 0);
    ReportarFalhasAbertura();
    resize(kLargura, kAltura);
    bandeja_->IniciarjuntocomoWindows1().setChecked(platform::IsAutostartEnabled(kTituloAplicativo));
}

// A data file that cannot be read leaves its table closed and the file untouched; the program goes on.
void TfrmPrincipal::ReportarFalhasAbertura() {
    for (const auto &falha : dados_.FalhasAbertura()) {
        log_.AdicionarLog(falha.Texto() + " A tabela ficou fechada e o arquivo não será gravado.", 0);
        MostrarErro(falha.mensagem + "\n\n" + falha.arquivo.string());
    }
}

void TfrmPrincipal::MostrarErro(const std::string &texto) {
    if (configuracao_.mostrarMensagens)
        QMessageBox::critical(this, QString::fromUtf8(kTituloAplicativo), QString::fromStdString(texto));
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

// Still to come with their own parts: the update step, the reschedule step, the disc drive list, switching
// monitoring on and the monitor's timer.
void TfrmPrincipal::AppStart() {}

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

// Runs once, at the first show. The reschedule step and the run indicators come with the scheduler.
void TfrmPrincipal::FormShow() {
    if (formShowExecutado_)
        return;
    formShowExecutado_ = true;
    bandeja_->Mostrar();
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
        MostrarBalao(std::string(kTituloAplicativo) + " " + platform::kVersaoPrograma, kAvisoFechamento);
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

void TfrmPrincipal::FecharTabelas() {
    if (tabelasFechadas_)
        return;
    tabelasFechadas_ = true;
    dados_.AbrirArquivosDados(false);
}

void TfrmPrincipal::Sair1Click() {
    encerrando_ = true;
    try {
        FecharTabelas();
    } catch (const std::exception &e) {
        // The tables are closed either way; say what could not be written before the program ends.
        log_.AdicionarLog(e.what(), 0);
        MostrarErro(e.what());
    }
    // exit, not quit: quit would first ask the windows to close, and closing only hides this one.
    QCoreApplication::exit(0);
}

void TfrmPrincipal::EncerrarPrograma() {
    Sair1Click();
}

} // namespace tarvo::app
