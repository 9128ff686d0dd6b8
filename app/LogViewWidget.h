#pragma once
// The log window: a read-only text view showing the run log's lines, and the status bar's message panel.
#include "run/RunLog.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace tarvo::app {

class LogViewWidget final : public QPlainTextEdit, public run::LogView {
public:
    // `painelStatus` is the status bar's third panel, where each log message is echoed.
    LogViewWidget(QLabel &painelStatus, QWidget *parent = nullptr);

    void LinhaAdicionada(const std::string &linha) override;
    void LogLimpo() override;
    void TextoStatus(const std::string &mensagem) override;

private:
    QLabel &painelStatus_;
};

} // namespace tarvo::app
