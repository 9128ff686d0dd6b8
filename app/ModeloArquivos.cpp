#include "app/ModeloArquivos.h"

namespace tarvo::app {
namespace {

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

bool ColunaMarcada(int coluna) {
    return coluna == ModeloArquivos::Pasta || coluna == ModeloArquivos::Tudo || coluna == ModeloArquivos::SubPastas;
}

} // namespace

ModeloArquivos::ModeloArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QObject *parent)
    : QAbstractTableModel(parent), arquivos_(arquivos), erro_(std::move(erro)),
      inscricao_(arquivos.Listen([this](store::Table &, store::TableEvent e) { AoAviso(e); })) {
    LerLinhas();
}

void ModeloArquivos::LerLinhas() {
    linhas_.clear();
    if (!arquivos_.Active())
        return;
    for (int i = 0; i < arquivos_.RecordCount(); ++i) {
        const store::RowId linha = arquivos_.RowAt(i);
        if (linha != store::kNoRow) // a row being inserted is shown once it is stored
            linhas_.push_back(linha);
    }
}

void ModeloArquivos::AoAviso(store::TableEvent evento) {
    std::vector<store::RowId> antes = linhas_;
    if (evento == store::TableEvent::RowsChanged)
        LerLinhas();
    if (linhas_ != antes) {
        // Rows came, went or moved: the views start again (an editor open in the list is closed).
        std::swap(linhas_, antes);
        beginResetModel();
        std::swap(linhas_, antes);
        endResetModel();
    } else if (rowCount() > 0) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, NumeroColunas - 1));
    }
    emit LinhaAtualMudou();
}

int ModeloArquivos::rowCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloArquivos::columnCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : NumeroColunas;
}

store::RowId ModeloArquivos::Linha(int posicao) const {
    return posicao >= 0 && static_cast<size_t>(posicao) < linhas_.size() ? linhas_[static_cast<size_t>(posicao)]
                                                                         : store::kNoRow;
}

QVariant ModeloArquivos::data(const QModelIndex &indice, int papel) const {
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return {};
    const int coluna = indice.column();
    const char *campo = Campo(coluna);
    if (ColunaMarcada(coluna)) {
        if (papel != Qt::CheckStateRole)
            return {};
        if (arquivos_.IsNullAt(linha, campo))
            return coluna == Pasta ? QVariant(Qt::PartiallyChecked) : QVariant(Qt::Unchecked);
        return arquivos_.AsBooleanAt(linha, campo) ? Qt::Checked : Qt::Unchecked;
    }
    if (papel != Qt::DisplayRole && papel != Qt::EditRole && papel != Qt::ToolTipRole)
        return {};
    return QString::fromStdString(arquivos_.AsStringAt(linha, campo));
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
    if ((marcada && papel != Qt::CheckStateRole) || (!marcada && papel != Qt::EditRole) || coluna == Localizacao)
        return false;
    try {
        if (arquivos_.CurrentRow() != linha && !arquivos_.GoToRow(linha))
            return false;
        arquivos_.Edit();
        if (marcada)
            arquivos_.SetBoolean(Campo(coluna), valor.toInt() == Qt::Checked);
        else
            arquivos_.SetString(Campo(coluna), valor.toString().toStdString());
        arquivos_.Post();
        return true;
    } catch (const std::exception &e) {
        if (arquivos_.State() != store::TableState::Browse)
            arquivos_.Cancel();
        erro_(QString::fromStdString(e.what()));
        return false;
    }
}

QVariant ModeloArquivos::headerData(int secao, Qt::Orientation orientacao, int papel) const {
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
