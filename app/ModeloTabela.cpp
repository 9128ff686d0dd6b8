#include "app/ModeloTabela.h"

namespace tarvo::app {

ModeloTabela::ModeloTabela(store::Table &tabela, int numeroColunas, QObject *parent)
    : QAbstractTableModel(parent), tabela_(tabela), numeroColunas_(numeroColunas),
      inscricao_(tabela.Listen([this](store::Table &, store::TableEvent e) { AoAviso(e); })) {
    LerLinhas();
}

void ModeloTabela::LerLinhas() {
    linhas_.clear();
    if (!tabela_.Active())
        return;
    for (int i = 0; i < tabela_.RecordCount(); ++i) {
        const store::RowId linha = tabela_.RowAt(i);
        if (linha != store::kNoRow) // a row being inserted is shown once it is stored
            linhas_.push_back(linha);
    }
}

void ModeloTabela::AoAviso(store::TableEvent) {
    // Read again at every notice, not only at RowsChanged: a delete or a post announces the new current row
    // before the rows, and anything that reads the list on that first notice (a view answering a screen reader,
    // the selection following the current row) must not meet the id of a row that is gone.
    std::vector<store::RowId> antes = linhas_;
    LerLinhas();
    if (linhas_ != antes) {
        // Rows came, went or moved: the views start again (an editor open in the list is closed).
        std::swap(linhas_, antes);
        beginResetModel();
        std::swap(linhas_, antes);
        endResetModel();
    } else if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, numeroColunas_ - 1));
    }
    emit LinhaAtualMudou();
}

QVariant ModeloTabela::data(const QModelIndex &indice, int papel) const {
    try {
        return Dado(indice, papel);
    } catch (const std::exception &) {
        return {};
    }
}

int ModeloTabela::rowCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloTabela::columnCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : numeroColunas_;
}

store::RowId ModeloTabela::Linha(int posicao) const {
    return posicao >= 0 && static_cast<size_t>(posicao) < linhas_.size() ? linhas_[static_cast<size_t>(posicao)]
                                                                         : store::kNoRow;
}

} // namespace tarvo::app
