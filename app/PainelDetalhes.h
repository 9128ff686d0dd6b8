#pragma once
// The job details panel of page "Origem": "Nome do trabalho:", "Destino:" with "...", "Armazenar até:" with
// "últimos backups" and "máximo", and " +   Gravação em  CD/DVD" (stored at once). The three fields post the
// job's pending edit when they are left.
#include "app/Vinculo.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace tarvo::app {

class PainelDetalhes final : public QWidget {
    Q_OBJECT
public:
    PainelDetalhes(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent = nullptr);

    void Atualizar();
    // Writes the typed text of a field still being edited into the job row.
    bool GravarPendentes();

    QLineEdit *cxdbtxtdt1 = nullptr;  // "Nome do trabalho:"
    QLineEdit *edtDestino = nullptr;  // "Destino:"
    QPushButton *btn2 = nullptr;      // "..." beside "Destino:"
    QLineEdit *edtMaximo = nullptr;   // "Armazenar até:"
    QPushButton *cxButton1 = nullptr; // "máximo"
    QCheckBox *chkGravarCd = nullptr; // " +   Gravação em  CD/DVD"

private:
    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
};

} // namespace tarvo::app
