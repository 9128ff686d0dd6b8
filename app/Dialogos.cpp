/*
 * Implements the Qt side of the dialog interface. Each method runs a modal Qt dialog parented to
 * pai_ and maps cancellation to nullopt or false. Message and input texts pass through Linhas.
 * Both file dialogs share Preparar, which installs the name filters built by FiltrosQt and the
 * default suffix.
 */
#include "app/Dialogos.h"

#include "app/TextosAplicativo.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tarvo::app {
namespace {

QString Titulo() {
    return QString::fromUtf8(kTituloAplicativo);
}

// The system's texts break lines with a lone carriage return; Qt's labels want a line feed.
QString Linhas(QString texto) {
    return texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void Preparar(QFileDialog &dialogo, const FiltroArquivo &filtro) {
    dialogo.setOption(QFileDialog::HideNameFilterDetails);
    dialogo.setNameFilters(FiltrosQt(filtro.filtro));
    if (!filtro.extensaoPadrao.isEmpty())
        dialogo.setDefaultSuffix(filtro.extensaoPadrao);
}

} // namespace

QStringList FiltrosQt(const QString &filtro) {
    const QStringList partes = filtro.split(QLatin1Char('|'));
    QStringList filtros;
    for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
        // Empty pieces, as in "*.txt;;" or a trailing ";", are skipped.
        QStringList padroes = partes.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : padroes)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        // With HideNameFilterDetails the dialog shows the description and matches the last parentheses.
        filtros << partes.at(i) + QStringLiteral(" (") + padroes.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filtros;
}

std::optional<QStringList> DialogosQt::AbrirArquivos(const FiltroArquivo &filtro) {
    QFileDialog dialogo(pai_);
    Preparar(dialogo, filtro);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setFileMode(filtro.varios ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Rejected dialogs and an accepted empty selection both give nullopt.
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return std::nullopt;
    return dialogo.selectedFiles();
}

std::optional<QString> DialogosQt::SalvarArquivo(const FiltroArquivo &filtro) {
    QFileDialog dialogo(pai_);
    Preparar(dialogo, filtro);
    dialogo.setAcceptMode(QFileDialog::AcceptSave);
    dialogo.setFileMode(QFileDialog::AnyFile);
    // Inverted because the Qt option suppresses the confirmation rather than asking for it.
    dialogo.setOption(QFileDialog::DontConfirmOverwrite, !filtro.confirmarSobrescrever);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return std::nullopt;
    return dialogo.selectedFiles().first();
}

std::optional<QString> DialogosQt::EscolherPasta() {
    // The dialog lets the user create a folder.
    QString pasta = QFileDialog::getExistingDirectory(pai_, QString(), QString(), QFileDialog::ShowDirsOnly);
    // The static dialog returns an empty string on cancel.
    if (pasta.isEmpty())
        return std::nullopt;
    return pasta;
}

std::optional<QString> DialogosQt::PedirTexto(const QString &legenda, const QString &rotulo, const QString &inicial) {
    bool ok = false;
    QString texto = QInputDialog::getText(pai_, legenda, Linhas(rotulo), QLineEdit::Normal, inicial, &ok);
    // ok is false only on cancel; an accepted empty text still comes back as an empty string.
    if (!ok)
        return std::nullopt;
    return texto;
}

bool DialogosQt::Confirmar(const QString &texto) {
    // No is the default button, so pressing Enter does not confirm.
    return QMessageBox::question(pai_, Titulo(), Linhas(texto), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void DialogosQt::Avisar(const QString &texto) {
    QMessageBox::warning(pai_, Titulo(), Linhas(texto));
}

void DialogosQt::Erro(const QString &texto) {
    QMessageBox::critical(pai_, Titulo(), Linhas(texto));
}

} // namespace tarvo::app
