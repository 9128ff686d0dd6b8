/*
 * Builds the job page: a bold title above a vertical splitter. The upper part of the splitter
 * holds the job grid, and the lower part stacks the details panel, the file-entry list, the
 * schedule and events editors, and the log view handed in by the caller. The grid, its model and
 * the editors all work on the job store's Trabalhos table, while the file list works on Arquivos.
 * The model's LinhaAtualMudou signal makes the grid select the current row.
 */
#include "app/PaginaOrigem.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo::app {

PaginaOrigem::PaginaOrigem(store::JobStore &dados, QWidget *visaoLog, Vinculo::Relator erro, QWidget *parent)
    : QWidget(parent) {
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(4, 4, 4, 4);

    auto *titulo = new QLabel(QStringLiteral("Trabalhos de backup"), this);
    QFont negrito = titulo->font();
    negrito.setBold(true);
    titulo->setFont(negrito);
    coluna->addWidget(titulo);

    // The list and the views share the height; the user can move the line between them.
    auto *divisao = new QSplitter(Qt::Vertical, this);
    // Neither part can be dragged down to nothing.
    divisao->setChildrenCollapsible(false);
    coluna->addWidget(divisao, 1);

    modeloTrabalhos = new ModeloTrabalhos(dados.Trabalhos(), this);
    gradeTrabalhos = new Grade(
        dados.Trabalhos(), modeloTrabalhos, [this](int i) { return modeloTrabalhos->Linha(i); }, divisao);
    gradeTrabalhos->setAccessibleName(titulo->text());
    gradeTrabalhos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gradeTrabalhos->setMinimumHeight(90);
    // The target file column takes the spare width; the other columns get fixed pixel widths.
    gradeTrabalhos->horizontalHeader()->setSectionResizeMode(ModeloTrabalhos::ArquivoDestino, QHeaderView::Stretch);
    gradeTrabalhos->setColumnWidth(ModeloTrabalhos::Descricao, 190);
    gradeTrabalhos->setColumnWidth(ModeloTrabalhos::Ultimo, 135);
    gradeTrabalhos->setColumnWidth(ModeloTrabalhos::Proximo, 135);
    gradeTrabalhos->setColumnWidth(ModeloTrabalhos::Situacao, 160);
    titulo->setBuddy(gradeTrabalhos);
    connect(modeloTrabalhos, &ModeloTrabalhos::LinhaAtualMudou, gradeTrabalhos, &Grade::SelecionarAtual);

    auto *inferior = new QWidget(divisao);
    auto *vistas = new QVBoxLayout(inferior);
    vistas->setContentsMargins(0, 0, 0, 0);
    detalhes = new PainelDetalhes(dados.Trabalhos(), erro, inferior);
    detalhes->setVisible(false);
    vistas->addWidget(detalhes);
    arquivos = new ListaArquivos(dados.Arquivos(), erro, inferior);
    vistas->addWidget(arquivos, 1);
    agenda = new EditorAgenda(dados.Trabalhos(), erro, inferior);
    agenda->setVisible(false);
    vistas->addWidget(agenda, 1);
    eventos = new EditorEventos(dados.Trabalhos(), erro, inferior);
    eventos->setVisible(false);
    vistas->addWidget(eventos, 1);
    log = visaoLog;
    // Reparenting puts the log view into this page's view area, and from then on Qt deletes it
    // along with inferior.
    log->setParent(inferior);
    log->setAccessibleName(QStringLiteral("Histórico"));
    log->setVisible(false);
    vistas->addWidget(log, 1);
    divisao->addWidget(gradeTrabalhos);
    divisao->addWidget(inferior);
    // The lower part gets twice the grid's share of any extra height.
    divisao->setStretchFactor(0, 1);
    divisao->setStretchFactor(1, 2);
    // Selects the model's current row at start; later moves arrive through LinhaAtualMudou.
    gradeTrabalhos->SelecionarAtual();
}

} // namespace tarvo::app
