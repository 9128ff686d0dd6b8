#pragma once
// A list over one table of the store: the selected row is the table's current row in both directions, and
// Delete (or Ctrl+Delete) asks for the focused row to be deleted. The model reads the rows; this view only
// moves the table's cursor when the user selects a row.
#include "store/Table.h"

#include <QTableView>
#include <functional>

namespace tarvo::app {

class Grade final : public QTableView {
    Q_OBJECT
public:
    // `linha` gives the identity of the row at a position of the model.
    Grade(store::Table &tabela, QAbstractItemModel *modelo, std::function<store::RowId(int)> linha,
          QWidget *parent = nullptr);

    // Selects the table's current row (nothing when there is none).
    void SelecionarAtual();

signals:
    void ExclusaoSolicitada();
    // The person selected another row, and the table's current row followed.
    void EscolhaDoUsuario();

protected:
    void keyPressEvent(QKeyEvent *evento) override;

private:
    void AoMudarSelecao(const QModelIndex &atual);

    store::Table &tabela_;
    std::function<store::RowId(int)> linha_;
    bool sincronizando_ = false;
};

} // namespace tarvo::app
