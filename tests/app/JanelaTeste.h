#pragma once
// The main window under test: a private program folder, a fixed clock, dialogs answered by the test, and a
// fresh reading of the data files (what a later start of the program would find).
#include "AplicativoTeste.h"
#include "DialogosRoteiro.h"
#include "app/JanelaPrincipal.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::app::testing {

// One row of a table as text, field by field.
using Linha = std::map<std::string, std::string>;

class JanelaTeste {
public:
    JanelaTeste();
    ~JanelaTeste();

    TfrmPrincipal &janela() { return *janela_; }
    store::JobStore &dados() { return janela_->Dados(); }
    const std::filesystem::path &pasta() const { return pasta_.path(); }

    // Every row of a data file as a later start reads it ("Jobs.xml", "Files.xml", "Config.xml", "Destinos.xml").
    std::vector<Linha> LerArquivo(const std::string &tabela) const;

    // Clicks a ribbon button (its tab is selected first, as a user would).
    void Clicar(QAbstractButton *botao);
    // Adds a job through "Novo" with the destination `destino`; returns its IDTrabalho.
    int32_t NovoTrabalho(const QString &destino);
    // Key presses for every character of `texto` (accented letters too) into the focused `campo`.
    static void Teclar(QWidget *campo, const QString &texto);
    // Types `texto` into `campo` (replacing its text) and moves the focus on with Tab.
    void Digitar(QWidget *campo, const QString &texto);

    DialogosRoteiro dialogos;
    tarvo::testing::FakeClock relogio{tarvo::testing::At(2025, 12, 9, 12)};
    int reagendamentos = 0;

private:
    tarvo::testing::TempDir pasta_;
    std::unique_ptr<TfrmPrincipal> janela_;
};

} // namespace tarvo::app::testing
