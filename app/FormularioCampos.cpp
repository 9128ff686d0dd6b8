#include "app/FormularioCampos.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarvo::app {

void Rotular(QFormLayout *formulario, const QString &rotulo, QWidget *campo) {
    auto *label = new QLabel(rotulo, formulario->parentWidget());
    label->setBuddy(campo);
    campo->setAccessibleName(rotulo);
    formulario->addRow(label, campo);
}

QLineEdit *CampoTexto(QFormLayout *formulario, const QString &rotulo, int limite) {
    auto *campo = new QLineEdit(formulario->parentWidget());
    campo->setMaxLength(limite);
    Rotular(formulario, rotulo, campo);
    return campo;
}

void LinhaComDica(QFormLayout *formulario, const QString &rotulo, QWidget *campo, const QString &dica) {
    auto *linha = new QWidget(formulario->parentWidget());
    auto *h = new QHBoxLayout(linha);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(campo);
    auto *texto = new QLabel(dica, linha);
    texto->setEnabled(false);
    h->addWidget(texto);
    h->addStretch();
    auto *label = new QLabel(rotulo, formulario->parentWidget());
    label->setBuddy(campo);
    campo->setAccessibleName(rotulo);
    campo->setAccessibleDescription(dica);
    formulario->addRow(label, linha);
}

} // namespace tarvo::app
