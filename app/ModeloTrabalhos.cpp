#include "app/ModeloTrabalhos.h"

#include "app/Icones.h"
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

QIcon IconeDesfecho(store::DesfechoExecucao desfecho) {
    switch (desfecho) {
    case store::DesfechoExecucao::Sucesso:
        return IconeComando("emblem-default", QStyle::SP_DialogApplyButton);
    case store::DesfechoExecucao::SucessoComIgnorados:
        return IconeComando("dialog-warning", QStyle::SP_MessageBoxWarning);
    case store::DesfechoExecucao::Cancelado:
        return IconeComando("process-stop", QStyle::SP_BrowserStop);
    case store::DesfechoExecucao::Falhou:
        break;
    }
    return IconeComando("dialog-error", QStyle::SP_MessageBoxCritical);
}

// "Última execução: falhou" and the error on the next line; "Sem backup recente" when the last good backup is
// too old (or there is none) though the last run did not fail.
QString DicaSituacao(const run::SituacaoTrabalho &s) {
    QString dica = QStringLiteral("Última execução: ") + QString::fromUtf8(store::TextoDesfecho(s.estado->desfecho));
    if (!s.estado->erro.empty())
        dica += QLatin1Char('\n') + QString::fromStdString(s.estado->erro);
    if (s.situacao == run::Situacao::SemBackupRecente)
        dica += QStringLiteral("\nSem backup recente.");
    return dica;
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

void ModeloTrabalhos::DefinirSituacoes(std::map<int32_t, run::SituacaoTrabalho> situacoes) {
    situacoes_ = std::move(situacoes);
    if (rowCount() > 0)
        emit dataChanged(index(0, Descricao), index(rowCount() - 1, Descricao),
                         {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

const run::SituacaoTrabalho *ModeloTrabalhos::SituacaoDe(store::RowId linha) const {
    const auto it = situacoes_.find(trabalhos_.AsIntegerAt(linha, "IDTrabalho"));
    return it != situacoes_.end() && it->second.estado ? &it->second : nullptr;
}

QVariant ModeloTrabalhos::data(const QModelIndex &indice, int papel) const {
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return {};
    if (indice.column() == Descricao &&
        (papel == Qt::DecorationRole || papel == Qt::ToolTipRole || papel == Qt::AccessibleDescriptionRole)) {
        const run::SituacaoTrabalho *s = SituacaoDe(linha);
        if (papel == Qt::DecorationRole)
            return s ? QVariant(IconeDesfecho(s->estado->desfecho)) : QVariant();
        if (papel == Qt::AccessibleDescriptionRole)
            return s ? DicaSituacao(*s) : QString();
        const QString descricao = QString::fromStdString(trabalhos_.AsStringAt(linha, "Descricao"));
        return s ? descricao + QLatin1Char('\n') + DicaSituacao(*s) : descricao;
    }
    if (papel != Qt::DisplayRole && papel != Qt::ToolTipRole)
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
