/*
 * Carries a headless command's session through Criar, Iniciar, AtenderEventos and Encerrar. Criar
 * must succeed first, since the other calls use sessao_ without checking it. Folder and write
 * failures become lines on the error output rather than escaping as exceptions.
 */
#include "app/cli/SessaoTerminal.h"

#include "platform/PrintableText.h"

#include <exception>
#include <ostream>

namespace tarvo::cli {

SessaoTerminal::SessaoTerminal(std::ostream &linhas, std::ostream &erros) : erros_(erros), view_(linhas, erros) {}

bool SessaoTerminal::Criar(session::Opcoes opcoes) {
    try {
        // DataFolder throws when the folder cannot be used; the reason is made printable before it
        // reaches the terminal.
        pasta_ = platform::DataFolder();
    } catch (const std::exception &e) {
        erros_ << "Erro na pasta de dados: " << platform::PrintableText(e.what()) << '\n';
        return false;
    }
    opcoes.pasta = pasta_.folder;
    sessao_ = std::make_unique<session::Sessao>(std::move(opcoes), session::Visoes{view_, nullptr, &view_});
    return true;
}

bool SessaoTerminal::Iniciar(bool tambemNoLog) {
    return sessao_->Iniciar([&](const store::JobStore::FalhaAbertura &falha) {
        if (tambemNoLog)
            sessao_->Log().AdicionarLog(falha.Texto(), 0);
        erros_ << platform::PrintableText(falha.Texto()) << '\n';
    });
}

bool SessaoTerminal::AtenderEventos(PedidoInterrupcao &interrupcao) {
    const bool pedido = interrupcao.Consumir();
    // A cancel already requested is not asked for again, yet the request is still reported as
    // noted in the return value.
    if (pedido && !sessao_->Execucao().CancelamentoSolicitado())
        sessao_->CancelarPrincipal();
    sessao_->DespacharEventosGravador();
    return pedido;
}

bool SessaoTerminal::Encerrar() {
    try {
        sessao_->Encerrar();
        return true;
    } catch (const std::exception &e) {
        // A folder the user cannot write (cron under another user): the changes are lost, and it says so.
        erros_ << "Erro ao gravar os arquivos de dados: " << platform::PrintableText(e.what()) << '\n';
        return false;
    }
}

} // namespace tarvo::cli
