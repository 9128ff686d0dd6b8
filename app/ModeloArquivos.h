#pragma once
// The file entries of the current job as a table model over the file-entry table. The check column isPasta
// shows a third, undecided state for an empty value; "Localização" cannot be edited; the other cells are
// edited in place, each change stored at once. Rows are never inserted through the model.
#include "store/Table.h"

#include <QAbstractTableModel>
#include <functional>
#include <vector>

namespace tarvo::app {

class ModeloArquivos final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Pasta, Localizacao, Tudo, Mascara, SubPastas, NumeroColunas };

    // `erro` reports a change the table refused.
    ModeloArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QObject *parent = nullptr);

    int rowCount(const QModelIndex &pai = {}) const override;
    int columnCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel) const override;
    bool setData(const QModelIndex &indice, const QVariant &valor, int papel) override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

    store::RowId Linha(int posicao) const;

signals:
    void LinhaAtualMudou();

private:
    void AoAviso(store::TableEvent evento);

    store::Table &arquivos_;
    std::function<void(const QString &)> erro_;
    void LerLinhas();

    store::Subscription inscricao_;
    // The identities of the rows in the table's order: an index into the table, never a copy of its values.
    std::vector<store::RowId> linhas_;
};

} // namespace tarvo::app
