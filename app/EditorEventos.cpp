/*
 * Builds the events page: two boxes stacked in a column, one for before and one for after the
 * backup, each a grid of program, parameters, test button and wait check box. Three widgets per
 * box are bound to job-table columns named from a prefix, and every binding lands in vinculos_.
 * Any notice from the job table refreshes all bindings through Atualizar, while GravarPendentes
 * hands the same list to GravarTodos.
 */
#include "app/EditorEventos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo::app {

EditorEventos::EditorEventos(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Eventos"));
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    // CriarBloco adds its box through layout(), so the column must be installed first; the call
    // order also puts "antes" above "depois".
    antes = CriarBloco(QStringLiteral("Executar ANTES de efetuar o backup"), QStringLiteral("antes"), "BeforeEvent",
                       trabalhos, erro);
    depois = CriarBloco(QStringLiteral("Executar APÓS efetuar o backup"), QStringLiteral("após"), "AfterEvent",
                        trabalhos, erro);
    // The stretch after both boxes keeps them at the top when the page is taller than they are.
    coluna->addStretch();
    // Every event kind triggers Atualizar, whatever it is.
    inscricao_ = trabalhos.Listen([this](store::Table &, store::TableEvent) { Atualizar(); });
}

EditorEventos::Bloco EditorEventos::CriarBloco(const QString &titulo, const QString &quando, const std::string &prefixo,
                                               store::Table &trabalhos, const Vinculo::Relator &erro) {
    auto *caixa = new QGroupBox(titulo, this);
    caixa->setAccessibleName(titulo);
    layout()->addWidget(caixa);
    auto *grade = new QGridLayout(caixa);
    Bloco b;
    auto *rotuloPrograma = new QLabel(QStringLiteral("Programa:"), caixa);
    b.programa = new QLineEdit(caixa);
    b.programa->setAccessibleName(QStringLiteral("Programa (%1)").arg(quando));
    rotuloPrograma->setBuddy(b.programa);
    b.escolher = new QPushButton(QStringLiteral("..."), caixa);
    b.escolher->setFixedWidth(32);
    b.escolher->setAccessibleName(QStringLiteral("Escolher o programa (%1)").arg(quando));
    // The tooltip repeats the accessible name, because the button's visible text "..." says
    // nothing by itself.
    b.escolher->setToolTip(b.escolher->accessibleName());
    auto *rotuloParametros = new QLabel(QStringLiteral("Parâmetros"), caixa);
    b.parametros = new QLineEdit(caixa);
    b.parametros->setAccessibleName(QStringLiteral("Parâmetros (%1)").arg(quando));
    rotuloParametros->setBuddy(b.parametros);
    b.testar = new QPushButton(QStringLiteral("Testar"), caixa);
    b.testar->setAccessibleName(QStringLiteral("Testar"));
    // Both boxes have a button named "Testar"; the box title as description tells a screen reader
    // which one it is.
    b.testar->setAccessibleDescription(titulo);
    b.aguardar = new QCheckBox(QStringLiteral("Aguardar até que o comando termine"), caixa);
    b.aguardar->setAccessibleName(b.aguardar->text());
    b.aguardar->setAccessibleDescription(titulo);
    grade->addWidget(rotuloPrograma, 0, 0);
    grade->addWidget(b.programa, 0, 1);
    grade->addWidget(b.escolher, 0, 2);
    grade->addWidget(rotuloParametros, 1, 0);
    grade->addWidget(b.parametros, 1, 1);
    grade->addWidget(b.testar, 1, 2);
    // The check box takes row 2, spanning columns 1 and 2 under the fields, and leaves the label
    // column empty.
    grade->addWidget(b.aguardar, 2, 1, 1, 2);
    grade->setColumnStretch(1, 1);
    // Column names join the prefix and a suffix: "BeforeEvent" yields BeforeEvent_ExeFile,
    // BeforeEvent_Param and BeforeEvent_Aguard.
    vinculos_.push_back(new Vinculo(trabalhos, prefixo + "_ExeFile", b.programa, Postagem::AoSair, erro));
    vinculos_.push_back(new Vinculo(trabalhos, prefixo + "_Param", b.parametros, Postagem::AoSair, erro));
    vinculos_.push_back(new Vinculo(trabalhos, prefixo + "_Aguard", b.aguardar, Postagem::AoSair, erro));
    return b;
}

void EditorEventos::Atualizar() {
    AtualizarTodos(vinculos_);
}

bool EditorEventos::GravarPendentes() {
    return GravarTodos(vinculos_);
}

} // namespace tarvo::app
