#pragma once
// The events editor: "Executar ANTES de efetuar o backup" and "Executar APÓS efetuar o backup", each with the
// program field and its "...", "Parâmetros" with "Testar", and "Aguardar até que o comando termine". Leaving
// a field, or moving the focus off a check box, posts the job's pending edit.
#include "app/Vinculo.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace tarvo::app {

class EditorEventos final : public QWidget {
    Q_OBJECT
public:
    EditorEventos(store::Table &trabalhos, Vinculo::Relator erro, QWidget *parent = nullptr);

    void Atualizar();
    bool GravarPendentes();

    struct Bloco {
        QLineEdit *programa = nullptr;
        QPushButton *escolher = nullptr; // "..."
        QLineEdit *parametros = nullptr;
        QPushButton *testar = nullptr; // "Testar"
        QCheckBox *aguardar = nullptr;
    };
    Bloco antes;  // cxbtnbtn1 / btn1
    Bloco depois; // cxbtnbtn6 / btn6

private:
    Bloco CriarBloco(const QString &titulo, const QString &quando, const std::string &prefixo, store::Table &trabalhos,
                     const Vinculo::Relator &erro);

    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
};

} // namespace tarvo::app
