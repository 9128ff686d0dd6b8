#pragma once
// The file-entry list of page "Origem": the heading "Arquivos e/ou pastas do trabalho" with "Adicionar pasta"
// and "Adicionar arquivo" at its right end, the list of the current job's entries, and its context menu
// ("Incluir arquivos de todas as suas subpastas", "Backup somente da pasta especificada", a separator,
// "Filtrar arquivos por máscara...").
#include "app/Grade.h"
#include "app/ModeloArquivos.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

namespace tarvo::app {

class ListaArquivos final : public QWidget {
    Q_OBJECT
public:
    ListaArquivos(store::Table &arquivos, std::function<void(const QString &)> erro, QWidget *parent = nullptr);

    QPushButton *btn5 = nullptr; // "Adicionar pasta"
    QPushButton *btn4 = nullptr; // "Adicionar arquivo"
    Grade *grade = nullptr;
    ModeloArquivos *modelo = nullptr;
    QMenu *acprtpmn1 = nullptr;
    QAction *Subpastas1 = nullptr;
    QAction *Backupsomentedapastaespecificada1 = nullptr;
    QAction *Editarmscara1 = nullptr;

    // Shows or hides the two add buttons.
    void MostrarBotoes(bool mostrar);

signals:
    // The context menu is about to open (acprtpmn1Popup).
    void MenuAbrindo();

private:
    void AbrirMenu(const QPoint &ponto);

    QWidget *botoes_ = nullptr;
};

} // namespace tarvo::app
