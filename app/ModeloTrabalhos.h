#pragma once
// The job list as a read-only table model over the job table, in the table's active order (next run first).
// It reads rows by identity, so the table's current row never moves because the list is painted, and it
// follows the table's notices; the table stays the one copy of the data.
#include "run/SituacaoTrabalhos.h"
#include "store/Table.h"

#include <QAbstractTableModel>
#include <map>
#include <vector>

namespace tarvo::app {

class ModeloTrabalhos final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Descricao, Ultimo, Proximo, ArquivoDestino, NumeroColunas };

    explicit ModeloTrabalhos(store::Table &trabalhos, QObject *parent = nullptr);

    int rowCount(const QModelIndex &pai = {}) const override;
    int columnCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

    store::RowId Linha(int posicao) const;

    // How each job stands (by IDTrabalho): its last outcome is drawn as an icon before its description, with
    // the outcome and the error in the tooltip.
    void DefinirSituacoes(std::map<int32_t, run::SituacaoTrabalho> situacoes);

signals:
    // The table's current row moved or changed; the list selects it.
    void LinhaAtualMudou();

private:
    void AoAviso(store::TableEvent evento);

    store::Table &trabalhos_;
    void LerLinhas();
    const run::SituacaoTrabalho *SituacaoDe(store::RowId linha) const;

    store::Subscription inscricao_;
    // The identities of the rows in the table's order: an index into the table, never a copy of its values.
    std::vector<store::RowId> linhas_;
    std::map<int32_t, run::SituacaoTrabalho> situacoes_;
};

} // namespace tarvo::app
