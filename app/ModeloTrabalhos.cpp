#include "app/ModeloTrabalhos.h"

#include "schedule/CombinarDataHora.h"

namespace tarvo::app {
namespace {

const char *Campo(int coluna) {
    switch (coluna) {
    case ModeloTrabalhos::Descricao:
        return "Descricao";
    case ModeloTrabalhos::Ultimo:
        return "DataUltimoBak";
    case ModeloTrabalhos::Proximo:
        return "DataProxBak";
    default:
        return "ArquivoSaida";
    }
}

} // namespace

ModeloTrabalhos::ModeloTrabalhos(store::Table &trabalhos, QObject *parent)
    : QAbstractTableModel(parent), trabalhos_(trabalhos),
      inscricao_(trabalhos.Listen([this](store::Table &, store::TableEvent e) { AoAviso(e); })) {
    LerLinhas();
}

void ModeloTrabalhos::LerLinhas() {
    linhas_.clear();
    if (!trabalhos_.Active())
        return;
    for (int i = 0; i < trabalhos_.RecordCount(); ++i) {
        const store::RowId linha = trabalhos_.RowAt(i);
        if (linha != store::kNoRow) // a row being inserted is shown once it is stored
            linhas_.push_back(linha);
    }
}

void ModeloTrabalhos::AoAviso(store::TableEvent evento) {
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

int ModeloTrabalhos::rowCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloTrabalhos::columnCount(const QModelIndex &pai) const {
    return pai.isValid() ? 0 : NumeroColunas;
}

store::RowId ModeloTrabalhos::Linha(int posicao) const {
    return posicao >= 0 && static_cast<size_t>(posicao) < linhas_.size() ? linhas_[static_cast<size_t>(posicao)]
                                                                         : store::kNoRow;
}

QVariant ModeloTrabalhos::data(const QModelIndex &indice, int papel) const {
    if (papel != Qt::DisplayRole && papel != Qt::ToolTipRole)
        return {};
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return {};
    const char *campo = Campo(indice.column());
    if (trabalhos_.IsNullAt(linha, campo))
        return QString();
    if (indice.column() == Ultimo || indice.column() == Proximo)
        return QString::fromStdString(schedule::TextoDataHora(trabalhos_.AsDateTimeAt(linha, campo)));
    return QString::fromStdString(trabalhos_.AsStringAt(linha, campo));
}

QVariant ModeloTrabalhos::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || (papel != Qt::DisplayRole && papel != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    switch (secao) {
    case Descricao:
        return QStringLiteral("Descricao");
    case Ultimo:
        return QStringLiteral("Último");
    case Proximo:
        return QStringLiteral("Próximo");
    case ArquivoDestino:
        return QStringLiteral("Arquivo de destino");
    default:
        return {};
    }
}

} // namespace tarvo::app
