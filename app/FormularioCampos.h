#pragma once
// Small helpers of the settings pages: a labelled field whose label is its buddy and accessible name.
#include <QFormLayout>
#include <QLineEdit>

namespace tarvo::app {

// Adds "rotulo" and `campo` as a row; the label names the field for the keyboard and for screen readers.
void Rotular(QFormLayout *formulario, const QString &rotulo, QWidget *campo);
// A text field with its entry limit, added as a labelled row.
QLineEdit *CampoTexto(QFormLayout *formulario, const QString &rotulo, int limite);
// A labelled row whose field is followed by a hint ("Padrão: 25").
void LinhaComDica(QFormLayout *formulario, const QString &rotulo, QWidget *campo, const QString &dica);

} // namespace tarvo::app
