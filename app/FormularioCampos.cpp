/*
 * Builds labelled form rows and titled groups for the settings pages. RotularLinha is the one
 * place where the label, its buddy and the field's accessible name are tied together; the other
 * helpers create a field or a wrapper and go through it. Each widget is named from its visible
 * text, and parents come from the form's widget or the one passed in.
 */
#include "app/FormularioCampos.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarvo::app {

namespace {

// Adds the row "rotulo" with `linha`, which holds `campo`; the label names the field.
void RotularLinha(QFormLayout *formulario, const QString &rotulo, QWidget *campo, QWidget *linha) {
    auto *label = new QLabel(rotulo, formulario->parentWidget());
    // With the buddy set, the label's shortcut moves the focus to the field itself, even when the
    // row holds a wrapper around it.
    label->setBuddy(campo);
    campo->setAccessibleName(rotulo);
    formulario->addRow(label, linha);
}

} // namespace

void Rotular(QFormLayout *formulario, const QString &rotulo, QWidget *campo) {
    // The field itself is the row's widget here.
    RotularLinha(formulario, rotulo, campo, campo);
}

QLineEdit *CampoTexto(QFormLayout *formulario, const QString &rotulo) {
    auto *campo = new QLineEdit(formulario->parentWidget());
    Rotular(formulario, rotulo, campo);
    return campo;
}

void LinhaComDica(QFormLayout *formulario, const QString &rotulo, QWidget *campo, const QString &dica) {
    auto *linha = new QWidget(formulario->parentWidget());
    auto *h = new QHBoxLayout(linha);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(campo);
    auto *texto = new QLabel(dica, linha);
    // Disabled, the hint is drawn muted; its text also goes to the field's description, since the
    // hint label is not the buddy.
    texto->setEnabled(false);
    h->addWidget(texto);
    h->addStretch();
    campo->setAccessibleDescription(dica);
    RotularLinha(formulario, rotulo, campo, linha);
}

QGroupBox *GrupoFormulario(QWidget *pai, QVBoxLayout *coluna, const QString &titulo, QFormLayout *&formulario) {
    auto *g = new QGroupBox(titulo, pai);
    g->setAccessibleName(titulo);
    // The form is installed on the group and returned through the reference for the caller to add
    // rows.
    formulario = new QFormLayout(g);
    coluna->addWidget(g);
    return g;
}

QCheckBox *CaixaMarcacao(QWidget *pai, QVBoxLayout *coluna, const QString &texto) {
    auto *caixa = new QCheckBox(texto, pai);
    caixa->setAccessibleName(texto);
    coluna->addWidget(caixa);
    return caixa;
}

} // namespace tarvo::app
