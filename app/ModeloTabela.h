#pragma once
// A list over a table of the store: the rows by identity, in the table's active order, following the table's
// notices with the rows removed, moved and inserted (never a reset, which would close an open editor and lose
// the views' place). Reading a row never moves the table's current row, and the table stays the one copy of the data;
// the lists of jobs and of file entries say what their columns show.
#include "store/Table.h"

#include <QAbstractTableModel>
#include <unordered_set>
#include <vector>

namespace tarvo::app {

class ModeloTabela : public QAbstractTableModel {
    Q_OBJECT
public:
    ModeloTabela(store::Table &tabela, int numeroColunas, QObject *parent = nullptr);

    int rowCount(const QModelIndex &pai = {}) const override;
    int columnCount(const QModelIndex &pai = {}) const override;
    // What the list shows never throws into the view: a row that went between two notices reads as empty.
    QVariant data(const QModelIndex &indice, int papel) const final;

    // The row shown at `posicao`; kNoRow outside the list.
    store::RowId Linha(int posicao) const;

signals:
    // The table's current row moved or changed; the list selects it.
    void LinhaAtualMudou();

protected:
    // The cell at `indice` for `papel`; may throw (a row that is gone), data() turns that into nothing.
    virtual QVariant Dado(const QModelIndex &indice, int papel) const = 0;

    store::Table &tabela_;

private:
    void AoAviso(store::TableEvent evento);
    std::vector<store::RowId> LerLinhas() const;
    // Brings linhas_ to `novas`, announcing each removal, move and insertion to the views.
    void Seguir(const std::vector<store::RowId> &novas);
    void SoltarLinhasQueSaem(const std::unordered_set<store::RowId> &ficam);

    const int numeroColunas_;
    store::Subscription inscricao_;
    // The identities of the rows in the table's order: an index into the table, never a copy of its values.
    std::vector<store::RowId> linhas_;
};

} // namespace tarvo::app
