// The main window's way into the backup wizard: the wizard's window gets what the session gives it, and the
// tray menu's check mark for the start-with-the-system switch.
#include "app/JanelaPrincipal.h"
#include "app/TextosAplicativo.h"
#include "wizard/janela/JanelaAssistente.h"

#include <QMessageBox>

namespace tarvo::app {
namespace {

template <typename Abrir>
void ComAssistente(TfrmPrincipal &janela, const ConfiguracaoPrincipal &configuracao, Abrir abrir) {
    wizard::DependenciasAssistente dependencias =
        janela.Sessao().DependenciasAssistente(kTituloAplicativo, configuracao.executavel, [&janela] {
            janela.Bandeja().IniciarjuntocomoWindows1().setChecked(true);
        });
    try {
        abrir(std::move(dependencias), &janela);
    } catch (const std::exception &e) {
        janela.Log().AdicionarLog(e.what(), 0);
        if (configuracao.mostrarMensagens)
            QMessageBox::critical(&janela, QString::fromUtf8(kTituloAplicativo), QString::fromStdString(e.what()));
    }
}

} // namespace

void TfrmPrincipal::OferecerAssistenteNoInicio() {
    ComAssistente(*this, configuracao_, &wizard::OferecerAssistenteNoInicio);
}

void TfrmPrincipal::AbrirAssistente() {
    ComAssistente(*this, configuracao_, &wizard::AbrirAssistente);
}

} // namespace tarvo::app
