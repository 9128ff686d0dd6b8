#pragma once
// The update step of the start-up (AtualizarPrograma) as the window runs it: the notice window TfrmUpdateMsg
// during a download, refusals and failures in the run log.
//
// The check never holds the window: with an information page to ask, it runs on a thread of its own, and its
// notice, log lines and outcome reach the window's thread as queued calls. The updater instance's replacement
// (local files only) and a start without a page run at once. Destroying the object (the end of the program)
// interrupts a check in progress within about a second and waits for its thread.
#include "run/RunLog.h"
#include "update/AtualizarPrograma.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

namespace tarvo::app {

class TfrmUpdateMsg;

class AtualizacaoPartida final : public QObject {
    Q_OBJECT
public:
    // `executavel` is the running program file; `instalado`: the package manager updates it, and the step only
    // says so.
    AtualizacaoPartida(const std::filesystem::path &executavel, bool instalado, run::RunLog &log,
                       QObject *parent = nullptr);
    // Same, with the update settings given (tests): the build's otherwise.
    AtualizacaoPartida(const std::filesystem::path &executavel, run::RunLog &log,
                       update::ConfiguracaoAtualizacao configuracao, QObject *parent = nullptr);
    ~AtualizacaoPartida() override;
    AtualizacaoPartida(const AtualizacaoPartida &) = delete;
    AtualizacaoPartida &operator=(const AtualizacaoPartida &) = delete;

    // Runs the step. The updater instance gets ProgramaSubstituido (end now); without a page to ask the result
    // is final at once; otherwise the check goes on in the background (EmAndamento) and Concluida tells its
    // outcome later, on the window's thread.
    update::ResultadoAtualizacao Iniciar();
    bool EmAndamento() const { return emAndamento_; }

signals:
    void Concluida(tarvo::update::ResultadoAtualizacao resultado);

private:
    class Aviso;
    void Registrar(const std::string &mensagem);

    run::RunLog &log_;
    update::AmbienteAtualizacao ambiente_;
    std::unique_ptr<TfrmUpdateMsg> janela_; // the notice, created hidden, destroyed at the end of a download
    std::unique_ptr<Aviso> aviso_;
    std::atomic<bool> interromper_{false};
    std::thread verificacao_;
    bool emAndamento_ = false;
};

} // namespace tarvo::app
