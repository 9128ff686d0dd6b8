#include "app/LogViewWidget.h"

#include <QFontDatabase>

namespace tarvo::app {

LogViewWidget::LogViewWidget(QLabel &painelStatus, QWidget *parent)
    : QPlainTextEdit(parent), painelStatus_(painelStatus) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void LogViewWidget::LinhaAdicionada(const std::string &linha) {
    // The separator line is a lone carriage return; the view shows it as an empty line.
    QString texto = QString::fromStdString(linha);
    texto.remove(QLatin1Char('\r'));
    appendPlainText(texto);
}

void LogViewWidget::LogLimpo() {
    clear();
}

void LogViewWidget::TextoStatus(const std::string &mensagem) {
    painelStatus_.setText(QString::fromStdString(mensagem));
    painelStatus_.repaint(); // shown at once, also in the middle of a long run
}

} // namespace tarvo::app
