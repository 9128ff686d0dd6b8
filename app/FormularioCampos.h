#pragma once
// Small helpers of the settings pages: a labelled field whose label is its buddy and accessible name, a titled
// group of fields, and the check box that switches a page's delivery on.
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarvo::app {

// Adds "rotulo" and `campo` as a row; the label names the field for the keyboard and for screen readers.
void Rotular(QFormLayout *formulario, const QString &rotulo, QWidget *campo);
// A text field added as a labelled row (its binding gives it the field's entry limit).
QLineEdit *CampoTexto(QFormLayout *formulario, const QString &rotulo);
// A labelled row whose field is followed by a hint ("Padrão: 25").
void LinhaComDica(QFormLayout *formulario, const QString &rotulo, QWidget *campo, const QString &dica);
// A group box named by its title, added to `coluna`, with `formulario` set to the form that holds its rows.
QGroupBox *GrupoFormulario(QWidget *pai, QVBoxLayout *coluna, const QString &titulo, QFormLayout *&formulario);
// A check box named by its caption, added to `coluna`.
QCheckBox *CaixaMarcacao(QWidget *pai, QVBoxLayout *coluna, const QString &texto);

} // namespace tarvo::app
