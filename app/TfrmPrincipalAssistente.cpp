// The main window's way into the backup wizard: the wizard's window gets the job store, the next-run
// computation for its schedule, and the start-with-the-system switch with the tray menu's check mark.
#include "app/TextosAplicativo.h"
#include "app/TfrmPrincipal.h"
#include "schedule/Agenda.h"
#include "wizard/janela/TFrmWizard.h"

#include <QMessageBox>

namespace tarvo::app {
namespace {

template <typename Abrir>
void ComAssistente(TfrmPrincipal &janela, const ConfiguracaoPrincipal &configuracao, const platform::Clock &relogio,
                   bool mostrarMensagens, Abrir abrir) {
    schedule::Agenda agenda(janela.Dados(), relogio, [&janela](std::string_view mensagem, int nivel) {
        janela.Log().AdicionarLog(mensagem, nivel);
    });
    wizard::DependenciasAssistente dependencias{
        janela.Dados(),
        agenda,
        kTituloAplicativo,
        configuracao.executavel,
        // The schedule monitor's timer is not part of this window yet; there is none to switch on.
        {},
        [&janela] { janela.Bandeja().IniciarjuntocomoWindows1().setChecked(true); },
    };
    try {
        abrir(std::move(dependencias), &janela);
    } catch (const std::exception &e) {
        janela.Log().AdicionarLog(e.what(), 0);
        if (mostrarMensagens)
            QMessageBox::critical(&janela, QString::fromUtf8(kTituloAplicativo), QString::fromStdString(e.what()));
    }
}

} // namespace

void TfrmPrincipal::OferecerAssistenteNoInicio() {
    ComAssistente(*this, configuracao_, RelogioAtual(), configuracao_.mostrarMensagens,
                  &wizard::OferecerAssistenteNoInicio);
}

void TfrmPrincipal::AbrirAssistente() {
    ComAssistente(*this, configuracao_, RelogioAtual(), configuracao_.mostrarMensagens, &wizard::AbrirAssistente);
}

} // namespace tarvo::app
