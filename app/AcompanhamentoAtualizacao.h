#pragma once
// What the window shows of the update step that the session runs in the background: while the check goes on it
// looks at the session every few tenths of a second (Sessao::AcompanharAtualizacao), shows the notice
// TfrmUpdateMsg with its progress while an update downloads, and tells the step's outcome once it has ended.
#include "session/Sessao.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tarvo::app {

class TfrmUpdateMsg;

class AcompanhamentoAtualizacao final : public QObject {
    Q_OBJECT
public:
    explicit AcompanhamentoAtualizacao(session::Sessao &sessao, QObject *parent = nullptr);
    ~AcompanhamentoAtualizacao() override;

    // Starts looking, when a check is in progress.
    void Acompanhar();

signals:
    void Concluida(tarvo::update::ResultadoAtualizacao resultado);

private:
    void Olhar();

    session::Sessao &sessao_;
    QTimer timer_;
    std::unique_ptr<TfrmUpdateMsg> janela_; // the notice, while it shows
};

} // namespace tarvo::app
