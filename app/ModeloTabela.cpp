#include "app/ModeloTabela.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace tarvo::app {

ModeloTabela::ModeloTabela(store::Table &tabela, int numeroColunas, QObject *parent)
    : QAbstractTableModel(parent), tabela_(tabela), numeroColunas_(numeroColunas),
      inscricao_(tabela.Listen([this](store::Table &, store::TableEvent e) { AoAviso(e); })) {
    linhas_ = LerLinhas();
}

std::vector<store::RowId> ModeloTabela::LerLinhas() const {
    std::vector<store::RowId> linhas;
    if (!tabela_.Active())
        return linhas;
    for (int i = 0; i < tabela_.RecordCount(); ++i) {
        const store::RowId linha = tabela_.RowAt(i);
        if (linha != store::kNoRow) // a row being inserted is shown once it is stored
            linhas.push_back(linha);
    }
    return linhas;
}

void ModeloTabela::AoAviso(store::TableEvent) {
    // Read again at every notice, not only at RowsChanged: a delete or a post announces the new current row
    // before the rows, and anything that reads the list on that first notice (a view answering a screen reader,
    // the selection following the current row) must not meet the id of a row that is gone.
    std::vector<store::RowId> novas = LerLinhas();
    if (novas != linhas_)
        Seguir(novas);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, numeroColunas_ - 1));
    emit LinhaAtualMudou();
}

// A view that holds a row that went (its current cell, its selection, an open editor) would answer the removal
// by moving to a neighbour and reading the list while the gone rows are still in it. So before they are removed,
// every such place lets go of its row: the view's current cell and selection are empty until the list selects the
// table's current row (LinhaAtualMudou), and an editor open on a gone row is closed, never moved onto another row.
void ModeloTabela::SoltarLinhasQueSaem(const std::unordered_set<store::RowId> &ficam) {
    const auto sai = [&](const QModelIndex &i) { return i.isValid() && !ficam.count(Linha(i.row())); };
    const QModelIndexList presos = persistentIndexList();
    if (std::none_of(presos.begin(), presos.end(), sai))
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList antes = persistentIndexList();
    QModelIndexList depois;
    for (const QModelIndex &i : antes)
        depois << (sai(i) ? QModelIndex() : i);
    changePersistentIndexList(antes, depois);
    emit layoutChanged();
}

// Rows that went are removed, rows that stayed take their new order, rows that came are inserted: each step is
// announced as it is made, so the views keep their selection, scroll position and open editor on rows that stay.
void ModeloTabela::Seguir(const std::vector<store::RowId> &novas) {
    const std::unordered_set<store::RowId> ficam(novas.begin(), novas.end());
    SoltarLinhasQueSaem(ficam);
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (ficam.count(linhas_[static_cast<size_t>(i)]))
            continue;
        int inicio = i;
        while (inicio > 0 && !ficam.count(linhas_[static_cast<size_t>(inicio - 1)]))
            --inicio;
        beginRemoveRows({}, inicio, i);
        linhas_.erase(linhas_.begin() + inicio, linhas_.begin() + i + 1);
        endRemoveRows();
        i = inicio;
    }

    const std::unordered_set<store::RowId> havia(linhas_.begin(), linhas_.end());
    std::vector<store::RowId> ordem;
    for (store::RowId linha : novas) {
        if (havia.count(linha))
            ordem.push_back(linha);
    }
    if (ordem != linhas_) {
        // A new order of the same rows (a reschedule): the views follow each row to its new place.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::unordered_map<store::RowId, int> posicao;
        for (size_t i = 0; i < ordem.size(); ++i)
            posicao[ordem[i]] = static_cast<int>(i);
        const QModelIndexList antes = persistentIndexList();
        QModelIndexList depois;
        for (const QModelIndex &indice : antes)
            depois << index(posicao.at(linhas_[static_cast<size_t>(indice.row())]), indice.column());
        linhas_ = std::move(ordem);
        changePersistentIndexList(antes, depois);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    for (size_t j = 0; j < novas.size(); ++j) {
        if (havia.count(novas[j]))
            continue;
        size_t fim = j;
        while (fim + 1 < novas.size() && !havia.count(novas[fim + 1]))
            ++fim;
        beginInsertRows({}, static_cast<int>(j), static_cast<int>(fim));
        linhas_.insert(linhas_.begin() + static_cast<std::ptrdiff_t>(j), novas.begin() + static_cast<std::ptrdiff_t>(j),
                       novas.begin() + static_cast<std::ptrdiff_t>(fim) + 1);
        endInsertRows();
        j = fim;
    }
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
