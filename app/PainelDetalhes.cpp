/*
 * Lays out the job details panel as a four-column grid of labelled fields and binds each field to
 * a column of the jobs table through a Vinculo. The three line edits use Postagem::AoSair, the
 * check box Postagem::Imediata. A listener on the table calls Atualizar on every table event,
 * which hands all bindings to AtualizarTodos. GravarPendentes hands the same list to GravarTodos
 * and returns its result.
 */
#include "app/PainelDetalhes.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>

namespace tarvo::app {

PainelDetalhes::PainelDetalhes(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Detalhes do trabalho"));
    auto *grade = new QGridLayout(this);
    grade->setContentsMargins(6, 4, 6, 4);

    auto *rotuloNome = new QLabel(QStringLiteral("Nome do trabalho:"), this);
    cxdbtxtdt1 = new QLineEdit(this);
    // The label is tied to its field, and its text also becomes the field's accessible name, so a
    // screen reader announces the caption.
    rotuloNome->setBuddy(cxdbtxtdt1);
    cxdbtxtdt1->setAccessibleName(rotuloNome->text());
    grade->addWidget(rotuloNome, 0, 0);
    // The name spans columns 1 to 3 (one row, three columns), so it lines up with "Destino:" and
    // its "..." button together.
    grade->addWidget(cxdbtxtdt1, 0, 1, 1, 3);

    auto *rotuloDestino = new QLabel(QStringLiteral("Destino:"), this);
    edtDestino = new QLineEdit(this);
    rotuloDestino->setBuddy(edtDestino);
    edtDestino->setAccessibleName(rotuloDestino->text());
    btn2 = new QPushButton(QStringLiteral("..."), this);
    btn2->setAccessibleName(QStringLiteral("Escolher o destino"));
    btn2->setToolTip(QStringLiteral("Escolher o arquivo de destino"));
    btn2->setFixedWidth(32);
    grade->addWidget(rotuloDestino, 1, 0);
    // "Destino:" takes only columns 1 and 2, which leaves column 3 for the "..." button.
    grade->addWidget(edtDestino, 1, 1, 1, 2);
    grade->addWidget(btn2, 1, 3);

    auto *rotuloMaximo = new QLabel(QStringLiteral("Armazenar até:"), this);
    edtMaximo = new QLineEdit(this);
    // Only whole numbers from 0 up to the largest 32-bit signed int can be typed, so the count
    // always fits an int. A minus sign or letters are refused.
    edtMaximo->setValidator(new QIntValidator(0, 2147483647, edtMaximo));
    edtMaximo->setMaximumWidth(110);
    rotuloMaximo->setBuddy(edtMaximo);
    edtMaximo->setAccessibleName(rotuloMaximo->text());
    grade->addWidget(rotuloMaximo, 2, 0);
    grade->addWidget(edtMaximo, 2, 1);
    grade->addWidget(new QLabel(QStringLiteral("últimos backups"), this), 2, 2);
    cxButton1 = new QPushButton(QStringLiteral("máximo"), this);
    cxButton1->setAccessibleName(cxButton1->text());
    cxButton1->setMaximumWidth(110);
    // "máximo" sits in row 3, under the field it belongs to.
    grade->addWidget(cxButton1, 3, 1);

    chkGravarCd = new QCheckBox(QStringLiteral(" +   Gravação em  CD/DVD"), this);
    chkGravarCd->setAccessibleName(chkGravarCd->text());
    grade->addWidget(chkGravarCd, 4, 0, 1, 4);
    // Column 1 takes all extra width, so the fields grow with the panel while the captions and the
    // button keep their size.
    grade->setColumnStretch(1, 1);

    // Each binding names its column of `trabalhos` as a string. The list order is the order
    // AtualizarTodos and GravarTodos receive.
    vinculos_ = {new Vinculo(trabalhos, "Descricao", cxdbtxtdt1, Postagem::AoSair, erro),
                 new Vinculo(trabalhos, "ArquivoSaida", edtDestino, Postagem::AoSair, erro),
                 new Vinculo(trabalhos, "FileMaxCount", edtMaximo, Postagem::AoSair, erro),
                 new Vinculo(trabalhos, "BurnDuplicate", chkGravarCd, Postagem::Imediata, erro)};
    // The subscription is kept in inscricao_ for the panel's lifetime; the lambda captures `this`.
    inscricao_ = trabalhos.Listen([this](store::Table &, store::TableEvent) { Atualizar(); });
}

void PainelDetalhes::Atualizar() {
    AtualizarTodos(vinculos_);
}

bool PainelDetalhes::GravarPendentes() {
    return GravarTodos(vinculos_);
}

} // namespace tarvo::app
