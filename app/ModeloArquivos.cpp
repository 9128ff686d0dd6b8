/*
 * Presents the file-entry table's fields as list columns and writes edits back to the table. The
 * three check columns answer only the check-state role, while the text columns answer the display,
 * edit and tooltip roles. setData moves the table's current row to the edited row if needed, puts
 * the table in edit, sets the field and posts at once. If that throws, the edit is cancelled and
 * the message goes to the error callback. headerData names each column and leaves the check
 * column's on-screen title empty.
 */
#include "app/ModeloArquivos.h"

namespace tarvo::app {
namespace {

// Maps a column to its field name; the default case serves both Tudo and SubPastas.
const char *Campo(int coluna) {
    switch (coluna) {
    case ModeloArquivos::Pasta:
        return "isPasta";
    case ModeloArquivos::Localizacao:
        return "CaminhoArquivo";
    case ModeloArquivos::Mascara:
        return "Mascara";
    default:
        return "SubPastas";
    }
}

// The columns drawn as check boxes rather than text.
bool ColunaMarcada(int coluna) {
    return coluna == ModeloArquivos::Pasta || coluna == ModeloArquivos::Tudo || coluna == ModeloArquivos::SubPastas;
}

} // namespace

ModeloArquivos::ModeloArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QObject *parent)
    : ModeloTabela(arquivos, NumeroColunas, parent), erro_(std::move(erro)) {}

QVariant ModeloArquivos::Dado(const QModelIndex &indice, int papel) const {
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return {};
    const int coluna = indice.column();
    const char *campo = Campo(coluna);
    if (ColunaMarcada(coluna)) {
        if (papel != Qt::CheckStateRole)
            return {};
        // An empty value shows Pasta as partially checked (undecided), while Tudo and SubPastas
        // show as unchecked.
        if (tabela_.IsNullAt(linha, campo))
            return coluna == Pasta ? QVariant(Qt::PartiallyChecked) : QVariant(Qt::Unchecked);
        return tabela_.AsBooleanAt(linha, campo) ? Qt::Checked : Qt::Unchecked;
    }
    // Text columns give the same string for display, edit and tooltip; any other role is empty.
    if (papel != Qt::DisplayRole && papel != Qt::EditRole && papel != Qt::ToolTipRole)
        return {};
    return QString::fromStdString(tabela_.AsStringAt(linha, campo));
}

Qt::ItemFlags ModeloArquivos::flags(const QModelIndex &indice) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(indice);
    if (!indice.isValid())
        return f;
    if (ColunaMarcada(indice.column()))
        return f | Qt::ItemIsUserCheckable;
    if (indice.column() == Mascara)
        return f | Qt::ItemIsEditable;
    return f;
}

bool ModeloArquivos::setData(const QModelIndex &indice, const QVariant &valor, int papel) {
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return false;
    const int coluna = indice.column();
    const bool marcada = ColunaMarcada(coluna);
    // Check columns accept only CheckStateRole and text columns only EditRole; Localizacao is
    // refused even though flags() already leaves it read-only.
    if ((marcada && papel != Qt::CheckStateRole) || (!marcada && papel != Qt::EditRole) || coluna == Localizacao)
        return false;
    try {
        // The current row is moved only when it differs; a failed move refuses the change without
        // calling the error callback.
        if (tabela_.CurrentRow() != linha && !tabela_.GoToRow(linha))
            return false;
        tabela_.Edit();
        if (marcada)
            tabela_.SetBoolean(Campo(coluna), valor.toInt() == Qt::Checked);
        else
            tabela_.SetString(Campo(coluna), valor.toString().toStdString());
        tabela_.Post();
        return true;
    } catch (const std::exception &e) {
        // Cancel is called only if the table is still editing, for example when Post threw after
        // Edit succeeded.
        if (tabela_.State() != store::TableState::Browse)
            tabela_.Cancel();
        erro_(QString::fromStdString(e.what()));
        return false;
    }
}

QVariant ModeloArquivos::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    // Row headers fall back to the base class.
    if (orientacao != Qt::Horizontal)
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    // The check column's header text is not shown; screen readers and the hint still name it.
    if (secao == Pasta)
        return papel == Qt::ToolTipRole || papel == Qt::AccessibleTextRole
                   ? QVariant(QStringLiteral("Pasta vs. Arquivos"))
                   : QVariant();
    if (papel != Qt::DisplayRole && papel != Qt::AccessibleTextRole)
        return {};
    switch (secao) {
    case Localizacao:
        return QStringLiteral("Localização (arquivo/pasta)");
    case Tudo:
        return QStringLiteral("Tudo");
    case Mascara:
        return QStringLiteral("Máscara");
    case SubPastas:
        return QStringLiteral("SubPastas");
    default:
        return {};
    }
}

} // namespace tarvo::app
