#pragma once
// SIGTERM and SIGINT reach the event loop as a Qt signal (through a pipe written by the handler), so the
// program can end in order: tables closed and written, then exit.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace tarvo::app {

class SinaisTermino : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one object may exist at a time.
    explicit SinaisTermino(QObject *parent = nullptr);
    ~SinaisTermino() override;

signals:
    void TerminoSolicitado(int sinal);

private:
    std::unique_ptr<QSocketNotifier> notificador_;
};

} // namespace tarvo::app
