#pragma once
// The main window: holds the program's session (job store, run log, monitor, run, deliveries) and the tray
// icon for the life of the process, and drives the monitor's one-second tick. This file holds its start-up and
// lifecycle: creation (FormCreate), first show (FormShow), AppStart, close to the tray
// (FormClose), "Sair", the start-with-the-system switch and the balloons.
#include "app/ComandosExecucao.h"
#include "app/IconeBandeja.h"
#include "app/LogViewWidget.h"
#include "app/VisaoExecucaoJanela.h"
#include "platform/DateTime.h"
#include "run/RunLog.h"
#include "session/Sessao.h"
#include "store/JobStore.h"

#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>

namespace tarvo::app {

struct ConfiguracaoPrincipal {
    std::filesystem::path pastaPrograma;           // data files and log file
    std::filesystem::path executavel;              // written into the start-with-the-system entry
    std::function<bool()> definirPrioridadeOcioso; // empty: platform::SetIdlePriority
    bool mostrarMensagens = true;                  // message boxes; off where nobody can answer them (offscreen)
    const platform::Clock *relogio = nullptr;      // nullptr: the system clock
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
    void IniciarjuntocomoWindows1Click();
    // The end of the process asked by a signal or the end of the session: the same as "Sair".
    void EncerrarPrograma();
    // Closes the three tables, writing what changed; does nothing the second time.
    void FecharTabelas();
    bool Encerrando() const { return encerrando_; }

    session::Sessao &Sessao() { return *sessao_; }
    store::JobStore &Dados() { return sessao_->Dados(); }
    run::RunLog &Log() { return sessao_->Log(); }
    VisaoExecucaoJanela &VisaoExecucao() { return *visaoExecucao_; }
    ComandosExecucao &Comandos() { return *comandosExecucao_; }
    QTimer &Timer1() { return timer1_; } // the monitor's one-second tick
    IconeBandeja &Bandeja() { return *bandeja_; }
    QLabel &PainelStatus(int indice) { return *paineis_.at(static_cast<size_t>(indice)); }
    LogViewWidget &JanelaLog() { return *logView_; }
    bool AvisoFechamentoMostrado() const { return avisoFechamentoMostrado_; }

protected:
    void closeEvent(QCloseEvent *evento) override; // FormClose
    void showEvent(QShowEvent *evento) override;   // FormShow on the first show
    void changeEvent(QEvent *evento) override;     // the window's minimize goes to the tray

private:
    void FormCreate();
    void FormShow();
    void ReportarFalhasAbertura();
    bool PodeOcultarNaBandeja() const;
    void MostrarErro(const std::string &texto);

    ConfiguracaoPrincipal configuracao_;
    std::array<QLabel *, 3> paineis_{};
    LogViewWidget *logView_ = nullptr;
    std::unique_ptr<IconeBandeja> bandeja_;
    VisaoExecucaoJanela *visaoExecucao_ = nullptr;
    std::unique_ptr<session::Sessao> sessao_;
    ComandosExecucao *comandosExecucao_ = nullptr;
    QTimer timer1_;
    bool avisoFechamentoMostrado_ = false;
    bool formShowExecutado_ = false;
    bool centralizada_ = false;
    bool tabelasFechadas_ = false;
    bool encerrando_ = false;
};

} // namespace tarvo::app
