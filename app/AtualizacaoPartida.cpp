/*
 * Runs the start-up update step in one of two ways: at once on the caller's thread, or on a
 * background thread. In the background case, the notice calls, log lines and final result are
 * posted back to this object's thread as queued calls. The nested Aviso turns the step's notice
 * calls into operations on the hidden TfrmUpdateMsg. The destructor raises the interrupt flag that
 * the HTTP settings point at, then joins the thread.
 */
#include "app/AtualizacaoPartida.h"

#include "app/JanelaAtualizacao.h"
#include "platform/VersaoPrograma.h"

#include <QMetaObject>

namespace tarvo::app {

// The notice as the update step sees it: called on the check's thread, shown on the window's.
class AtualizacaoPartida::Aviso final : public update::AvisoAtualizacao {
public:
    explicit Aviso(AtualizacaoPartida &dono) : dono_(dono) {}

    void Mostrar() override {
        // Each lambda tests janela_ because a Destruir queued earlier may already have reset it;
        // later Mostrar or Progresso calls then do nothing.
        NaJanela([d = &dono_] {
            if (d->janela_)
                d->janela_->show();
        });
    }
    void Progresso(std::uint64_t total, std::uint64_t recebidos) override {
        NaJanela([d = &dono_, total, recebidos] {
            if (d->janela_)
                d->janela_->DefinirProgresso(total, recebidos);
        });
    }
    void Destruir() override {
        NaJanela([d = &dono_] { d->janela_.reset(); });
    }

private:
    // Queued on the window's thread; dropped when the owner is gone first.
    template <typename F> void NaJanela(F &&f) {
        QMetaObject::invokeMethod(&dono_, std::forward<F>(f), Qt::QueuedConnection);
    }
    AtualizacaoPartida &dono_;
};

AtualizacaoPartida::AtualizacaoPartida(const std::filesystem::path &executavel, bool instalado, run::RunLog &log,
                                       QObject *parent)
    : AtualizacaoPartida(executavel, log, update::ConfiguracaoDaCompilacao(), parent) {
    ambiente_.instalado = instalado;
}

AtualizacaoPartida::AtualizacaoPartida(const std::filesystem::path &executavel, run::RunLog &log,
                                       update::ConfiguracaoAtualizacao configuracao, QObject *parent)
    : QObject(parent), log_(log), janela_(std::make_unique<TfrmUpdateMsg>()), aviso_(std::make_unique<Aviso>(*this)) {
    qRegisterMetaType<update::ResultadoAtualizacao>("tarvo::update::ResultadoAtualizacao");
    ambiente_.executavel = executavel;
    ambiente_.versao = platform::VersaoPrograma();
    ambiente_.configuracao = std::move(configuracao);
    // The HTTP code sees this flag, which the destructor raises so a running download can end
    // before the join.
    ambiente_.configuracao.http.interromper = &interromper_;
    ambiente_.aviso = aviso_.get();
    // The check calls this from its own thread; the message is copied into a queued call so RunLog
    // is only written on this object's thread.
    ambiente_.log = [this](const std::string &mensagem) {
        QMetaObject::invokeMethod(
            this, [this, mensagem] { Registrar(mensagem); }, Qt::QueuedConnection);
    };
}

AtualizacaoPartida::~AtualizacaoPartida() {
    // The flag goes up before the join so the join waits for an interrupted check, not a whole
    // download.
    interromper_ = true;
    if (verificacao_.joinable())
        verificacao_.join();
}

void AtualizacaoPartida::Registrar(const std::string &mensagem) {
    log_.AdicionarLog(mensagem, 1);
}

update::ResultadoAtualizacao AtualizacaoPartida::Iniciar() {
    // An installed program, the updater instance or a configuration without a page URL run
    // synchronously.
    if (ambiente_.instalado || update::EhInstanciaAtualizadora(ambiente_.executavel) ||
        ambiente_.configuracao.enderecoPagina.empty()) {
        // Nothing to wait for on the network: the step runs here, its lines written at once.
        update::AmbienteAtualizacao local = ambiente_;
        // The local copy swaps the queued log for a direct one, so the lines are written before
        // Iniciar returns, without needing the event loop.
        local.log = [this](const std::string &mensagem) { Registrar(mensagem); };
        return update::AtualizarPrograma(local);
    }
    emAndamento_ = true;
    verificacao_ = std::thread([this] {
        const update::ResultadoAtualizacao resultado = update::AtualizarPrograma(ambiente_);
        QMetaObject::invokeMethod(
            this,
            [this, resultado] {
                // The thread posted this call as its last act; joining here waits only for its
                // exit, and leaves the thread unjoinable so the destructor skips it.
                if (verificacao_.joinable())
                    verificacao_.join();
                emAndamento_ = false;
                janela_.reset();
                emit Concluida(resultado);
            },
            Qt::QueuedConnection);
    });
    // Continuar lets start-up go on; the real outcome comes later through Concluida.
    return update::ResultadoAtualizacao::Continuar;
}

} // namespace tarvo::app
