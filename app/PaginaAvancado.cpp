/*
 * Builds the page with a labelled drive combo box and reports the chosen drive through
 * GravadorEscolhido. It reports once after each fill and again whenever the user activates an
 * entry. Signals raised while the list is cleared and refilled are blocked, so each fill reports
 * one drive at most.
 */
#include "app/PaginaAvancado.h"

#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace tarvo::app {

PaginaAvancado::PaginaAvancado(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Avançado"));
    auto *formulario = new QFormLayout(this);
    cbDrives = new QComboBox(this);
    cbDrives->setMinimumWidth(320);
    auto *rotulo = new QLabel(QStringLiteral("Gravador de CD/DVD:"), this);
    rotulo->setBuddy(cbDrives);
    cbDrives->setAccessibleName(rotulo->text());
    formulario->addRow(rotulo, cbDrives);
    // cbDrivesChange: only the user's pick; filling the list tells once, below.
    connect(cbDrives, &QComboBox::activated, this, [this](int) { emit GravadorEscolhido(cbDrives->currentText()); });
}

void PaginaAvancado::PreencherGravadores(const QStringList &gravadores) {
    {
        const QSignalBlocker bloqueio(cbDrives);
        cbDrives->clear();
        cbDrives->addItems(gravadores);
    }
    // An empty list leaves nothing selected and reports nothing.
    if (!gravadores.isEmpty()) {
        cbDrives->setCurrentIndex(0);
        emit GravadorEscolhido(cbDrives->currentText());
    }
}

} // namespace tarvo::app
