/*
 * Shows the job table read-only. Dado reads each field by row identity, and empty fields show as
 * empty text. Column Situação and the Descricao cell's icon, tooltip and accessible description
 * come from situacoes_, a map by IDTrabalho that DefinirSituacoes replaces whole and announces to
 * the views. Dates in Último and Próximo are formatted by schedule::TextoDataHora.
 */
#include "app/ModeloTrabalhos.h"

#include "app/Icones.h"
#include "run/AvisoProblemas.h"
#include "schedule/CombinarDataHora.h"

namespace tarvo::app {
namespace {

// The default case serves ArquivoDestino; Situacao never reaches here because Dado answers it
// first.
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

// Falhou leaves the switch and shares the error icon with any value not listed.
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

// "Última execução: falhou" and the error on the next line; any other trouble on a line of its own, with its
// reason ("Sem backup recente.", "Data no futuro – o último backup bom está datado de ...").
QString DicaSituacao(const run::SituacaoTrabalho &s) {
    // The outcome comes first, and the stored error is added on its own line only when it is not
    // empty.
    QString dica = QStringLiteral("Última execução: ") + QString::fromUtf8(store::TextoDesfecho(s.estado->desfecho));
    if (!s.estado->erro.empty())
        dica += QLatin1Char('\n') + QString::fromStdString(s.estado->erro);
    // Ok adds nothing, and UltimaFalhou is already told by the first line; any other situation
    // adds a line with its reason.
    if (s.situacao != run::Situacao::Ok && s.situacao != run::Situacao::UltimaFalhou) {
        QString problema = QString::fromStdString(run::TextoSituacaoComMotivo(s));
        // The reason text is capitalised and closed with a full stop.
        problema[0] = problema[0].toUpper();
        dica += QLatin1Char('\n') + problema + QLatin1Char('.');
    }
    return dica;
}

} // namespace

ModeloTrabalhos::ModeloTrabalhos(store::Table &trabalhos, QObject *parent)
    : ModeloTabela(trabalhos, NumeroColunas, parent) {}

// dataChanged covers the rectangle from Descricao to Situacao, which also includes Último and
// Próximo, and is limited to the roles that read situations.
void ModeloTrabalhos::DefinirSituacoes(std::map<int32_t, run::SituacaoTrabalho> situacoes) {
    situacoes_ = std::move(situacoes);
    if (rowCount() > 0)
        emit dataChanged(index(0, Descricao), index(rowCount() - 1, Situacao),
                         {Qt::DisplayRole, Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

const run::SituacaoTrabalho *ModeloTrabalhos::SituacaoDe(store::RowId linha) const {
    // The row's IDTrabalho is the key; an entry without estado counts as no situation, so callers
    // can use s->estado freely.
    const auto it = situacoes_.find(tabela_.AsIntegerAt(linha, "IDTrabalho"));
    return it != situacoes_.end() && it->second.estado ? &it->second : nullptr;
}

QVariant ModeloTrabalhos::Dado(const QModelIndex &indice, int papel) const {
    const store::RowId linha = Linha(indice.row());
    if (linha == store::kNoRow)
        return {};
    // Only the Descricao cell carries the outcome icon and the situation text.
    if (indice.column() == Descricao &&
        (papel == Qt::DecorationRole || papel == Qt::ToolTipRole || papel == Qt::AccessibleDescriptionRole)) {
        const run::SituacaoTrabalho *s = SituacaoDe(linha);
        if (papel == Qt::DecorationRole)
            return s ? QVariant(IconeDesfecho(s->estado->desfecho)) : QVariant();
        if (papel == Qt::AccessibleDescriptionRole)
            return s ? DicaSituacao(*s) : QString();
        const QString descricao = QString::fromStdString(tabela_.AsStringAt(linha, "Descricao"));
        // The tooltip is the description followed by the situation lines, or the description alone
        // when there is no situation.
        return s ? descricao + QLatin1Char('\n') + DicaSituacao(*s) : descricao;
    }
    // Other cells give the same text for display and tooltip.
    if (papel != Qt::DisplayRole && papel != Qt::ToolTipRole)
        return {};
    if (indice.column() == Situacao) {
        const run::SituacaoTrabalho *s = SituacaoDe(linha);
        return s ? QString::fromStdString(run::TextoUltimoDesfecho(*s)) : QString();
    }
    const char *campo = Campo(indice.column());
    // A null field is shown empty before any date formatting.
    if (tabela_.IsNullAt(linha, campo))
        return QString();
    if (indice.column() == Ultimo || indice.column() == Proximo)
        return QString::fromStdString(schedule::TextoDataHora(tabela_.AsDateTimeAt(linha, campo)));
    return QString::fromStdString(tabela_.AsStringAt(linha, campo));
}

QVariant ModeloTrabalhos::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    // Row headers and other roles fall back to the base class.
    if (orientacao != Qt::Horizontal || (papel != Qt::DisplayRole && papel != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    switch (secao) {
    case Descricao:
        return QStringLiteral("Descricao");
    case Ultimo:
        return QStringLiteral("Último");
    case Proximo:
        return QStringLiteral("Próximo");
    case Situacao:
        return QStringLiteral("Situação");
    case ArquivoDestino:
        return QStringLiteral("Arquivo de destino");
    default:
        return {};
    }
}

} // namespace tarvo::app
