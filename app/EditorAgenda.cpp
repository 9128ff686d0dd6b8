/*
 * Edits a job's schedule in the trabalhos table. The frequency choice lives in Freq_TypeIndex; the
 * interval, count and unit fields are bound through Vinculo; the next run's date and time come
 * from DataProxBak. Every table event and every frequency click lead to DataSource1DataChange. It
 * refreshes the bindings, checks the radio button and shows the panel for the stored frequency,
 * then fills the time field and calendar. The frequency click is posted at once, while the bound
 * fields are written only when GravarPendentes is called.
 */
#include "app/EditorAgenda.h"

#include "schedule/CombinarDataHora.h"
#include "schedule/RecusaFrequencia.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarvo::app {
namespace {

QDate DataDoDia(platform::TDateTime x) {
    const schedule::DiaCivil dia = schedule::DiaCivilDe(x);
    return QDate(dia.ano, dia.mes, dia.dia);
}

// The field's refusal of a typed value, in the schedule's words.
Vinculo::Validador Recusa(std::optional<std::string> (*regra)(const std::string &)) {
    // A rule returning nothing accepts the text; its message otherwise becomes the field's refusal
    // text.
    return [regra](const QString &texto) -> std::optional<QString> {
        if (std::optional<std::string> mensagem = regra(texto.toStdString()))
            return QString::fromStdString(*mensagem);
        return std::nullopt;
    };
}

} // namespace

EditorAgenda::EditorAgenda(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent)
    : QWidget(parent), trabalhos_(trabalhos), erro_(std::move(erro)) {
    setAccessibleName(QStringLiteral("Agendamento"));
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);

    // The gradient frame reaches 10 pixels around the box and the date-and-time panel.
    // A low window scrolls the editor rather than squeezing the calendar out of sight.
    auto *rolagem = new QScrollArea(this);
    rolagem->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget follows the viewport's width; the stretch added below keeps the
    // frame at the top.
    rolagem->setWidgetResizable(true);
    rolagem->setAccessibleName(accessibleName());
    auto *conteudo = new QWidget(rolagem);
    auto *colunaConteudo = new QVBoxLayout(conteudo);
    colunaConteudo->setContentsMargins(0, 0, 0, 0);
    rolagem->setWidget(conteudo);
    coluna->addWidget(rolagem);
    auto *moldura = new QWidget(conteudo);
    moldura->setObjectName(QStringLiteral("molduraAgenda"));
    // A plain QWidget paints a style-sheet background only with this attribute set.
    moldura->setAttribute(Qt::WA_StyledBackground);
    moldura->setStyleSheet(QStringLiteral("#molduraAgenda { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 palette(base), stop:1 palette(midlight)); }"));
    auto *dentro = new QVBoxLayout(moldura);
    dentro->setContentsMargins(10, 10, 10, 10);
    dentro->setSpacing(0);
    colunaConteudo->addWidget(moldura);
    colunaConteudo->addStretch();

    cxdbrdgrp1 = new QGroupBox(QStringLiteral("Frequência"), moldura);
    cxdbrdgrp1->setAccessibleName(cxdbrdgrp1->title());
    auto *caixa = new QVBoxLayout(cxdbrdgrp1);
    rbIntervalo = new QRadioButton(QStringLiteral("Diariamente com intervalo de: (hh:mm:ss)"), cxdbrdgrp1);
    rbCada = new QRadioButton(QStringLiteral("A cada: (dias/semanas/meses/anos)"), cxdbrdgrp1);
    rbIntervalo->setAccessibleName(rbIntervalo->text());
    rbCada->setAccessibleName(rbCada->text());
    frequencia_ = new QButtonGroup(this);
    // Button ids 0 and 1 equal the stored Freq_TypeIndex values, so button(valor) finds the
    // matching one.
    frequencia_->addButton(rbIntervalo, 0);
    frequencia_->addButton(rbCada, 1);
    caixa->addWidget(rbIntervalo);
    caixa->addWidget(rbCada);

    // One panel under the choice: the interval for value 0, count and unit for value 1.
    auto *campos = new QWidget(cxdbrdgrp1);
    auto *linhaCampos = new QHBoxLayout(campos);
    // The 20-pixel left margin indents the fields under the radio buttons.
    linhaCampos->setContentsMargins(20, 0, 0, 0);
    painelIntervalo_ = new QWidget(campos);
    auto *linhaIntervalo = new QHBoxLayout(painelIntervalo_);
    linhaIntervalo->setContentsMargins(0, 0, 0, 0);
    edtIntervalo = new QLineEdit(painelIntervalo_);
    // In a Qt input mask, 9 asks for a digit, so the field holds two digits each for hours,
    // minutes and seconds.
    edtIntervalo->setInputMask(QStringLiteral("99:99:99"));
    edtIntervalo->setAccessibleName(QStringLiteral("Intervalo (hh:mm:ss)"));
    edtIntervalo->setMaximumWidth(90);
    linhaIntervalo->addWidget(edtIntervalo);
    linhaIntervalo->addStretch();
    painelCada_ = new QWidget(campos);
    auto *linhaCada = new QHBoxLayout(painelCada_);
    linhaCada->setContentsMargins(0, 0, 0, 0);
    edtQuantidade = new QLineEdit(painelCada_);
    // Only non-negative values within int range can be typed; RecusaQuantidade judges the rest.
    edtQuantidade->setValidator(new QIntValidator(0, 2147483647, edtQuantidade));
    edtQuantidade->setAccessibleName(QStringLiteral("Quantidade"));
    edtQuantidade->setMaximumWidth(70);
    cbUnidade = new QComboBox(painelCada_);
    cbUnidade->addItems(
        {QStringLiteral("Dia(s)"), QStringLiteral("Semana(s)"), QStringLiteral("Mês(es)"), QStringLiteral("Ano(s)")});
    cbUnidade->setAccessibleName(QStringLiteral("Unidade"));
    linhaCada->addWidget(edtQuantidade);
    linhaCada->addWidget(cbUnidade);
    linhaCada->addStretch();
    linhaCampos->addWidget(painelIntervalo_);
    linhaCampos->addWidget(painelCada_);
    caixa->addWidget(campos);
    dentro->addWidget(cxdbrdgrp1);

    // The date-and-time panel: right under the box, same left edge and width, the calendar at its right end,
    // 10 pixels in from the box's right edge.
    auto *painelData = new QWidget(moldura);
    auto *grade = new QGridLayout(painelData);
    grade->setContentsMargins(0, 6, 10, 0);
    auto *rotuloHora = new QLabel(QStringLiteral("A partir das..."), painelData);
    edtHora = new QLineEdit(painelData);
    edtHora->setInputMask(QStringLiteral("99:99:99"));
    edtHora->setMaximumWidth(90);
    edtHora->setAccessibleName(rotuloHora->text());
    rotuloHora->setBuddy(edtHora);
    auto *rotuloDia = new QLabel(QStringLiteral("do dia..."), painelData);
    calendario = new QCalendarWidget(painelData);
    calendario->setAccessibleName(rotuloDia->text());
    calendario->setGridVisible(true);
    // Month and day names in Portuguese whatever the user's locale (the translations do not carry them).
    calendario->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    rotuloDia->setBuddy(calendario);
    grade->addWidget(rotuloHora, 0, 0);
    grade->addWidget(edtHora, 1, 0, Qt::AlignTop);
    grade->addWidget(rotuloDia, 0, 2);
    grade->addWidget(calendario, 1, 2);
    grade->setColumnStretch(1, 1);
    dentro->addWidget(painelData);

    // Order matters: indices 0 and 1 get validators next, while the unit combo gets none.
    vinculos_ = {new Vinculo(trabalhos, "Freq_TimeStep", edtIntervalo, Postagem::Nenhuma, erro_),
                 new Vinculo(trabalhos, "Freq_Count", edtQuantidade, Postagem::Nenhuma, erro_),
                 new Vinculo(trabalhos, "Freq_Unidade", cbUnidade, Postagem::Nenhuma, erro_)};
    vinculos_[0]->DefinirValidador(Recusa(&schedule::RecusaIntervalo));
    vinculos_[1]->DefinirValidador(Recusa(&schedule::RecusaQuantidade));

    connect(frequencia_, &QButtonGroup::idClicked, this, &EditorAgenda::AoEscolherFrequencia);
    // Any table event, whether a record move, edit or post, refreshes the whole editor; inscricao_
    // keeps the subscription alive.
    inscricao_ = trabalhos.Listen([this](store::Table &, store::TableEvent) { DataSource1DataChange(); });
    // Fills the editor from the current record once at construction.
    DataSource1DataChange();
}

void EditorAgenda::AoEscolherFrequencia(int valor) {
    // Stored at once, like the original's radio group.
    try {
        // Edit is called only from Browse; when the table is already being edited, the value joins
        // that edit and Post writes it.
        if (trabalhos_.State() == store::TableState::Browse)
            trabalhos_.Edit();
        trabalhos_.SetInteger("Freq_TypeIndex", valor);
        trabalhos_.Post();
    } catch (const std::exception &e) {
        // A failure is reported through erro_ instead of leaving the slot; the refresh below then
        // shows whatever the table now holds.
        erro_(QString::fromStdString(e.what()));
    }
    DataSource1DataChange();
}

// Shows the fields of the chosen frequency and hides the other's.
void EditorAgenda::cxdbrdgrp1PropertiesChange() {
    // An inactive table is shown as frequency 0, the interval.
    const int valor = trabalhos_.Active() ? trabalhos_.AsInteger("Freq_TypeIndex") : 0;
    // Keeps the group's signals quiet while the stored value is applied to the buttons.
    const QSignalBlocker bloqueio(frequencia_);
    // A stored value other than 0 or 1 finds no button, leaves the check as it was and hides both
    // panels.
    if (QAbstractButton *b = frequencia_->button(valor))
        b->setChecked(true);
    painelIntervalo_->setVisible(valor == 0);
    painelCada_->setVisible(valor == 1);
}

void EditorAgenda::DataSource1DataChange() {
    AtualizarTodos(vinculos_);
    cxdbrdgrp1PropertiesChange();
    // Date and time are filled only for an active, non-empty table in Browse; while a record is
    // being edited they keep what is shown.
    if (!trabalhos_.Active() || trabalhos_.State() != store::TableState::Browse || trabalhos_.IsEmpty())
        return;
    const platform::TDateTime proximo = trabalhos_.AsDateTime("DataProxBak");
    calendario->setSelectedDate(DataDoDia(proximo));
    edtHora->setText(QString::fromStdString(platform::FormatLongTime(proximo)));
}

platform::TDateTime EditorAgenda::DataEscolhida() const {
    const QDate data = calendario->selectedDate();
    // Only the calendar's day is converted; the hour field is not read here.
    return schedule::DataDoDiaCivil({data.year(), data.month(), data.day()});
}

bool EditorAgenda::GravarPendentes() {
    // The frequency choice needs nothing here, since AoEscolherFrequencia has already posted it;
    // only the three bindings are written.
    return GravarTodos(vinculos_);
}

} // namespace tarvo::app
