/*
 * Keeps a table view's selection and the store table's current row in step. A selection the user
 * makes goes to AoMudarSelecao, which moves the table's cursor and emits EscolhaDoUsuario. A model
 * reset calls SelecionarAtual to select the table's row again. sincronizando_ stops a selection
 * made from code from being taken for the user's choice.
 */
#include "app/Grade.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace tarvo::app {

Grade::Grade(store::Table &tabela, QAbstractItemModel *modelo, std::function<store::RowId(int)> linha, QWidget *parent)
    : QTableView(parent), tabela_(tabela), linha_(std::move(linha)) {
    setModel(modelo);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(false); // Tab leaves the list, arrows move inside it
    verticalHeader()->setVisible(false);
    // Rows are the font height plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    setAlternatingRowColors(true);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &atual) { AoMudarSelecao(atual); });
    // A reset drops the selection, so the table's current row is selected again.
    connect(modelo, &QAbstractItemModel::modelReset, this, &Grade::SelecionarAtual);
}

void Grade::AoMudarSelecao(const QModelIndex &atual) {
    if (sincronizando_ || !atual.isValid())
        return;
    // linha_ turns the model position into a row identity; with no row, or the row already
    // current, there is nothing to move and no signal.
    const store::RowId linha = linha_(atual.row());
    if (linha == store::kNoRow || tabela_.CurrentRow() == linha)
        return;
    try {
        // The signal goes out only when GoToRow returns true.
        if (tabela_.GoToRow(linha))
            emit EscolhaDoUsuario();
    } catch (const std::exception &) {
        // A pending edit that could not be stored stays; the selection goes back to the table's row.
        SelecionarAtual();
    }
}

void Grade::SelecionarAtual() {
    // -1 when the table is inactive or its current row has no position, which clears the
    // selection.
    const int posicao = tabela_.Active() ? tabela_.IndexOfRow(tabela_.CurrentRow()) : -1;
    sincronizando_ = true;
    if (posicao < 0) {
        selectionModel()->clearSelection();
    } else if (!selectionModel()->currentIndex().isValid() || selectionModel()->currentIndex().row() != posicao) {
        const int coluna = std::max(0, currentIndex().column());
        selectionModel()->setCurrentIndex(model()->index(posicao, coluna),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    sincronizando_ = false;
}

void Grade::keyPressEvent(QKeyEvent *evento) {
    // While a cell is being edited, Delete goes to the editor; with Shift or Alt held it falls
    // through to the base class.
    if (evento->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState &&
        (evento->modifiers() == Qt::NoModifier || evento->modifiers() == Qt::ControlModifier)) {
        emit ExclusaoSolicitada();
        return;
    }
    QTableView::keyPressEvent(evento);
}

} // namespace tarvo::app
