#pragma once
// One editor bound to one field of a table's current row, the way the window's data-aware fields behave:
//   - a line editor of a text field takes at most the field's entry limit;
//   - the editor shows the current row's value whenever the table tells of a change, except while it holds
//     text the user typed that has not been written into the row yet;
//   - the user's first change puts the table into edit mode (an insert stays an insert);
//   - the typed value is written into the row when the editor is left (or Gravar is called); a value the
//     validator refuses, or that does not convert, is reported, the editor goes back to the row's value and
//     nothing is written;
//   - with Postagem::AoSair, leaving the editor also posts the pending edit; with Postagem::Imediata (check
//     boxes) every change is written and posted at once; with Postagem::Nenhuma the edit stays pending.
#include "store/Table.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QLineEdit;
class QPlainTextEdit;
class QCheckBox;
class QComboBox;

namespace tarvo::app {

enum class Postagem { Nenhuma, AoSair, Imediata };

class Vinculo;

// The bindings of one page or panel: each shows the current row again, or writes its typed change (every one
// is tried; false when any was refused).
void AtualizarTodos(const std::vector<Vinculo *> &vinculos);
bool GravarTodos(const std::vector<Vinculo *> &vinculos);

class Vinculo : public QObject {
    Q_OBJECT
public:
    // The message of a value the field refuses, or nullopt when the value is usable.
    using Validador = std::function<std::optional<QString>(const QString &)>;
    using Relator = std::function<void(const QString &)>;

    Vinculo(store::Table &tabela, std::string campo, QLineEdit *editor, Postagem postagem, Relator erro);
    Vinculo(store::Table &tabela, std::string campo, QPlainTextEdit *editor, Postagem postagem, Relator erro);
    Vinculo(store::Table &tabela, std::string campo, QCheckBox *editor, Postagem postagem, Relator erro);
    Vinculo(store::Table &tabela, std::string campo, QComboBox *editor, Postagem postagem, Relator erro);
    ~Vinculo() override;

    void DefinirValidador(Validador validador) { validador_ = std::move(validador); }

    // Shows the current row's value unless the editor holds an unwritten change of a row being edited.
    void Atualizar();
    // Writes a typed change into the row; false when it was refused (already reported).
    bool Gravar();

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    Vinculo(store::Table &tabela, std::string campo, QWidget *editor, Postagem postagem, Relator erro);
    void AoEditar();
    void AoSair();
    QString TextoEditor() const;
    void MostrarTexto(const QString &texto);

    store::Table &tabela_;
    std::string campo_;
    QWidget *editor_;
    QLineEdit *linha_ = nullptr;
    QPlainTextEdit *memo_ = nullptr;
    QCheckBox *caixa_ = nullptr;
    QComboBox *lista_ = nullptr;
    Postagem postagem_;
    Relator erro_;
    Validador validador_;
    bool pendente_ = false;
    bool mostrando_ = false;
};

} // namespace tarvo::app
