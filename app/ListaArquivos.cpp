/*
 * Builds the job's file-entry list: a bold title, a row holding the two add buttons, a grid over a
 * model of the entries table, and a context menu. The model's current-row signal moves the grid's
 * selection to match. A right-click makes the entry under the mouse current, emits MenuAbrindo so
 * a listener can enable the actions, then shows the menu. The buttons, grid and actions are public
 * members that the window connects to its commands.
 */
#include "app/ListaArquivos.h"

#include "app/Icones.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo::app {

// The error reporter is handed on to the model.
ListaArquivos::ListaArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QWidget *parent)
    : QWidget(parent) {
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(2);

    auto *cabecalho = new QHBoxLayout;
    auto *titulo = new QLabel(QStringLiteral("Arquivos e/ou pastas do trabalho"), this);
    QFont negrito = titulo->font();
    negrito.setBold(true);
    titulo->setFont(negrito);
    cabecalho->addWidget(titulo, 1);
    botoes_ = new QWidget(this);
    auto *linhaBotoes = new QHBoxLayout(botoes_);
    linhaBotoes->setContentsMargins(0, 0, 0, 0);
    btn5 = new QPushButton(IconeComando("folder-new", QStyle::SP_DirIcon), QStringLiteral("Adicionar pasta"), botoes_);
    btn4 = new QPushButton(IconeComando("document-open", QStyle::SP_FileIcon), QStringLiteral("Adicionar arquivo"),
                           botoes_);
    btn5->setAccessibleName(btn5->text());
    btn4->setAccessibleName(btn4->text());
    linhaBotoes->addWidget(btn5);
    linhaBotoes->addWidget(btn4);
    cabecalho->addWidget(botoes_, 0, Qt::AlignTop); // at the top of their panel (FormShow)
    coluna->addLayout(cabecalho);

    modelo = new ModeloArquivos(arquivos, std::move(erro), this);
    // The grid turns a view row index into the model's row through this lambda.
    grade = new Grade(
        arquivos, modelo, [this](int i) { return modelo->Linha(i); }, this);
    grade->setAccessibleName(titulo->text());
    titulo->setBuddy(grade);
    // With AnyKeyPressed, typing in a cell starts editing it.
    grade->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    // The location column takes the spare width; the other columns keep fixed widths.
    grade->horizontalHeader()->setSectionResizeMode(ModeloArquivos::Localizacao, QHeaderView::Stretch);
    grade->setColumnWidth(ModeloArquivos::Pasta, 28);
    grade->setColumnWidth(ModeloArquivos::Tudo, 50);
    grade->setColumnWidth(ModeloArquivos::Mascara, 120);
    grade->setColumnWidth(ModeloArquivos::SubPastas, 80);
    // With this policy the grid emits customContextMenuRequested instead of showing a default
    // menu.
    grade->setContextMenuPolicy(Qt::CustomContextMenu);
    coluna->addWidget(grade, 1);
    connect(modelo, &ModeloArquivos::LinhaAtualMudou, grade, &Grade::SelecionarAtual);

    acprtpmn1 = new QMenu(this);
    Subpastas1 = acprtpmn1->addAction(QStringLiteral("Incluir arquivos de todas as suas subpastas"));
    Backupsomentedapastaespecificada1 = acprtpmn1->addAction(QStringLiteral("Backup somente da pasta especificada"));
    acprtpmn1->addSeparator();
    Editarmscara1 = acprtpmn1->addAction(QStringLiteral("Filtrar arquivos por máscara..."));
    connect(grade, &QWidget::customContextMenuRequested, this, &ListaArquivos::AbrirMenu);
}

void ListaArquivos::AbrirMenu(const QPoint &ponto) {
    // The menu acts on the entry under the mouse: it becomes the current entry first.
    const QModelIndex indice = grade->indexAt(ponto);
    if (indice.isValid())
        grade->setCurrentIndex(indice);
    // Emitted before the popup, so that a listener can set the actions' enabled state for the new
    // current entry first.
    emit MenuAbrindo();
    // The point is in viewport coordinates, so it is mapped from the viewport.
    acprtpmn1->popup(grade->viewport()->mapToGlobal(ponto));
}

// Only the button row is hidden; the title and the grid stay.
void ListaArquivos::MostrarBotoes(bool mostrar) {
    botoes_->setVisible(mostrar);
}

} // namespace tarvo::app
