#pragma once
// The file entries of the current job as a table model over the file-entry table. The check column isPasta
// shows a third, undecided state for an empty value; "Localização" cannot be edited; the other cells are
// edited in place, each change stored at once. Rows are never inserted through the model.
#include "app/ModeloTabela.h"

#include <functional>
#include <vector>

namespace tarvo::app {

class ModeloArquivos final : public ModeloTabela {
    Q_OBJECT
public:
    enum Coluna { Pasta, Localizacao, Tudo, Mascara, SubPastas, NumeroColunas };

    // `erro` reports a change the table refused.
    ModeloArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QObject *parent = nullptr);

    QVariant Dado(const QModelIndex &indice, int papel) const override;
    bool setData(const QModelIndex &indice, const QVariant &valor, int papel) override;
    Qt::ItemFlags flags(const QModelIndex &indice) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

private:
    std::function<void(const QString &)> erro_;
};

} // namespace tarvo::app
