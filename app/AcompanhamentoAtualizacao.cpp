/*
 * Polls the session every 100 ms while its update check runs. Each tick shows the notice window
 * when the session says it is visible, updates its progress, and destroys it once hidden. A final
 * result stops the timer and is emitted as Concluida. A session that stops checking without a
 * result stops the timer with no signal.
 */
#include "app/AcompanhamentoAtualizacao.h"

#include "app/JanelaAtualizacao.h"

namespace tarvo::app {

namespace {
constexpr int kIntervaloMs = 100;
}

AcompanhamentoAtualizacao::AcompanhamentoAtualizacao(session::Sessao &sessao, QObject *parent)
    : QObject(parent), sessao_(sessao) {
    // Registered so Concluida can carry the result through queued connections.
    qRegisterMetaType<update::ResultadoAtualizacao>("tarvo::update::ResultadoAtualizacao");
    timer_.setInterval(kIntervaloMs);
    connect(&timer_, &QTimer::timeout, this, &AcompanhamentoAtualizacao::Olhar);
}

AcompanhamentoAtualizacao::~AcompanhamentoAtualizacao() = default;

// Without a check in progress the timer stays stopped and Olhar never runs.
void AcompanhamentoAtualizacao::Acompanhar() {
    if (sessao_.AtualizacaoEmAndamento())
        timer_.start();
}

void AcompanhamentoAtualizacao::Olhar() {
    const update::NovidadesAtualizacao novidades = sessao_.AcompanharAtualizacao();
    if (novidades.aviso.visivel) {
        if (!janela_) {
            janela_ = std::make_unique<TfrmUpdateMsg>();
            janela_->show();
        }
        janela_->DefinirProgresso(novidades.aviso.total, novidades.aviso.recebidos);
    } else {
        janela_.reset();
    }
    if (novidades.resultado) {
        timer_.stop();
        emit Concluida(*novidades.resultado);
    } else if (!sessao_.AtualizacaoEmAndamento()) {
        timer_.stop(); // the session ended the check (the end of the program)
    }
}

} // namespace tarvo::app
