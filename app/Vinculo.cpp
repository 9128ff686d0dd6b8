/*
 * Keeps one editor widget and one field of a table's current row in step. Each typed constructor
 * keeps the widget's typed pointer, connects its edit signal to AoEditar and shows the row at
 * once. AoEditar marks the value pending and enters edit mode. Gravar writes the editor's text
 * into the field. AoSair, on focus loss or Enter, writes and then posts or not by the Postagem
 * chosen. Atualizar shows the row again but leaves a pending edit alone while the table is
 * editing.
 */
#include "app/Vinculo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace tarvo::app {

// The binding is a child of its editor, so it goes away with it; the event filter lets leaving the
// editor run AoSair.
Vinculo::Vinculo(store::Table &tabela, std::string campo, QWidget *editor, Postagem postagem, Relator erro)
    : QObject(editor), tabela_(tabela), campo_(std::move(campo)), editor_(editor), postagem_(postagem),
      erro_(std::move(erro)) {
    editor_->installEventFilter(this);
}

Vinculo::Vinculo(store::Table &tabela, std::string campo, QLineEdit *editor, Postagem postagem, Relator erro)
    : Vinculo(tabela, std::move(campo), static_cast<QWidget *>(editor), postagem, std::move(erro)) {
    linha_ = editor;
    connect(editor, &QLineEdit::textEdited, this, &Vinculo::AoEditar);
    // Enter writes and posts like leaving the field.
    connect(editor, &QLineEdit::returnPressed, this, &Vinculo::AoSair);
    Atualizar();
}

Vinculo::Vinculo(store::Table &tabela, std::string campo, QPlainTextEdit *editor, Postagem postagem, Relator erro)
    : Vinculo(tabela, std::move(campo), static_cast<QWidget *>(editor), postagem, std::move(erro)) {
    memo_ = editor;
    // Text put in by MostrarTexto itself is not a user edit.
    connect(editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!mostrando_)
            AoEditar();
    });
    Atualizar();
}

Vinculo::Vinculo(store::Table &tabela, std::string campo, QCheckBox *editor, Postagem postagem, Relator erro)
    : Vinculo(tabela, std::move(campo), static_cast<QWidget *>(editor), postagem, std::move(erro)) {
    caixa_ = editor;
    connect(editor, &QCheckBox::clicked, this, &Vinculo::AoEditar);
    Atualizar();
}

Vinculo::Vinculo(store::Table &tabela, std::string campo, QComboBox *editor, Postagem postagem, Relator erro)
    : Vinculo(tabela, std::move(campo), static_cast<QWidget *>(editor), postagem, std::move(erro)) {
    lista_ = editor;
    // An editable list also counts typing in its own line editor as an edit.
    if (editor->lineEdit())
        connect(editor->lineEdit(), &QLineEdit::textEdited, this, &Vinculo::AoEditar);
    connect(editor, &QComboBox::activated, this, &Vinculo::AoEditar);
    Atualizar();
}

Vinculo::~Vinculo() = default;

QString Vinculo::TextoEditor() const {
    if (linha_)
        return linha_->text();
    if (memo_)
        return memo_->toPlainText();
    if (lista_)
        return lista_->currentText();
    // A check box has no text; its state stands as "True" or "False" for the validator.
    return caixa_->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
}

void Vinculo::MostrarTexto(const QString &texto) {
    // Compared first so that a value equal to the one shown is not set again.
    if (TextoEditor() == texto)
        return; // leaves the cursor where the user put it
    mostrando_ = true;
    const QSignalBlocker bloqueio(editor_);
    if (linha_)
        linha_->setText(texto);
    else if (memo_)
        memo_->setPlainText(texto);
    else if (lista_)
        lista_->setCurrentText(texto);
    mostrando_ = false;
}

void Vinculo::Atualizar() {
    // Keeps the user's unwritten text while the row is still being edited; once the table has left
    // edit mode, the pending change is dropped and the row's value shown.
    if (pendente_ && tabela_.Editing())
        return;
    pendente_ = false;
    if (linha_) {
        // The field's own limit, as the data file declared it.
        const int limite = store::EntryLimit(tabela_.Fields(), campo_);
        if (limite > 0)
            linha_->setMaxLength(limite);
    }
    if (caixa_) {
        const QSignalBlocker bloqueio(caixa_);
        // A closed table shows an unchecked box here and an empty text below.
        caixa_->setChecked(tabela_.Active() && tabela_.AsBoolean(campo_));
        return;
    }
    MostrarTexto(tabela_.Active() ? QString::fromStdString(tabela_.AsString(campo_)) : QString());
}

void Vinculo::AoEditar() {
    try {
        pendente_ = true;
        if (tabela_.State() == store::TableState::Browse)
            tabela_.Edit();
        // A combo whose line editor has focus is still being typed in, so it waits for AoSair like
        // a line editor.
        if (caixa_ || (lista_ && (!lista_->lineEdit() || !lista_->lineEdit()->hasFocus()))) {
            // A click or a pick from the list is a whole value: written at once.
            if (Gravar() && postagem_ == Postagem::Imediata && tabela_.Editing())
                tabela_.Post();
        }
    } catch (const std::exception &e) {
        // A failed change is dropped: the editor shows the row's value again before the error is
        // reported.
        pendente_ = false;
        Atualizar();
        erro_(QString::fromStdString(e.what()));
    }
}

bool Vinculo::Gravar() {
    // Nothing typed since the last show means nothing to write, and it is not a refusal.
    if (!pendente_)
        return true;
    const QString texto = TextoEditor();
    if (validador_) {
        if (std::optional<QString> recusa = validador_(texto)) {
            pendente_ = false;
            Atualizar();
            erro_(*recusa);
            return false;
        }
    }
    try {
        // The table may have left edit mode since the first change, so edit mode is entered again
        // before writing.
        if (!tabela_.Editing())
            tabela_.Edit();
        if (caixa_)
            tabela_.SetBoolean(campo_, caixa_->isChecked());
        else
            tabela_.SetString(campo_, texto.toStdString());
        pendente_ = false;
        Atualizar(); // the row's own form of the value (a kept width, a normalised time)
        return true;
    } catch (const std::exception &e) {
        pendente_ = false;
        Atualizar();
        erro_(QString::fromStdString(e.what()));
        return false;
    }
}

void Vinculo::AoSair() {
    if (!Gravar())
        return;
    // Postagem::Nenhuma leaves the edit pending in the table; with the table not editing there is
    // nothing to post.
    if (postagem_ == Postagem::Nenhuma || !tabela_.Editing())
        return;
    try {
        tabela_.Post();
    } catch (const std::exception &e) {
        erro_(QString::fromStdString(e.what()));
    }
}

bool Vinculo::eventFilter(QObject *objeto, QEvent *evento) {
    // The event is passed on, so the editor still handles its own loss of focus.
    if (objeto == editor_ && evento->type() == QEvent::FocusOut)
        AoSair();
    return QObject::eventFilter(objeto, evento);
}

void AtualizarTodos(const std::vector<Vinculo *> &vinculos) {
    for (Vinculo *v : vinculos)
        v->Atualizar();
}

bool GravarTodos(const std::vector<Vinculo *> &vinculos) {
    bool ok = true;
    // Gravar comes first so that every binding is tried even after a refusal: with the first one
    // refused, ok is false and the second is still written.
    for (Vinculo *v : vinculos)
        ok = v->Gravar() && ok;
    return ok;
}

} // namespace tarvo::app
