#pragma once
// Page "Avançado": the list of drives that can write discs. The run's disc copy fills it at start and follows
// the user's pick through GravadorEscolhido (cbDrivesChange).
#include <QComboBox>
#include <QWidget>

namespace tarvo::app {

class PaginaAvancado final : public QWidget {
    Q_OBJECT
public:
    explicit PaginaAvancado(QWidget *parent = nullptr);

    // Replaces the list and selects the first drive (which tells GravadorEscolhido).
    void PreencherGravadores(const QStringList &gravadores);

    QComboBox *cbDrives = nullptr;

signals:
    void GravadorEscolhido(const QString &gravador);
};

} // namespace tarvo::app
