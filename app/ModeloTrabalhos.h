#pragma once
// The job list, read-only, over the job table in its active order (next run first).
#include "app/ModeloTabela.h"
#include "run/SituacaoTrabalhos.h"

#include <map>
#include <vector>

namespace tarvo::app {

class ModeloTrabalhos final : public ModeloTabela {
    Q_OBJECT
public:
    // The column "Situação" shows run::TextoUltimoDesfecho.
    enum Coluna { Descricao, Ultimo, Proximo, Situacao, ArquivoDestino, NumeroColunas };

    explicit ModeloTrabalhos(store::Table &trabalhos, QObject *parent = nullptr);

    QVariant Dado(const QModelIndex &indice, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel) const override;

    // How each job stands (by IDTrabalho): its last outcome is drawn as an icon before its description, with
    // the outcome and the error in the tooltip.
    void DefinirSituacoes(std::map<int32_t, run::SituacaoTrabalho> situacoes);

private:
    const run::SituacaoTrabalho *SituacaoDe(store::RowId linha) const;

    std::map<int32_t, run::SituacaoTrabalho> situacoes_;
};

} // namespace tarvo::app
