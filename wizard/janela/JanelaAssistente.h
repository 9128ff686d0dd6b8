#pragma once
// The wizard's window: a modal dialog of five pages over the wizard's logic (wizard/Assistente.h), with the
// buttons "< &Voltar", "&Avançar >", "&Concluído" and "Cancelar" and, on steps 1 to 3, a side panel with the
// current step in bold. The window only shows the logic's state and forwards the person's actions; the
// title-bar close button and Esc act as "Cancelar".
#include "wizard/Assistente.h"

#include <QDialog>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimeEdit;
class QWidget;

namespace tarvo::wizard {

class TFrmWizard final : public QDialog, private VisaoAssistente {
    Q_OBJECT
public:
    // Creating the window creates the wizard, which inserts the new job row.
    explicit TFrmWizard(DependenciasAssistente dependencias, QWidget *parent = nullptr);
    // A wizard already created (the start-up rule creates it before deciding to show it).
    explicit TFrmWizard(std::unique_ptr<Assistente> assistente, QWidget *parent = nullptr);
    ~TFrmWizard() override;

    Assistente &Logica() { return *assistente_; }

    // "Procurar..." asks this for a folder (default: the system's folder dialog starting at `inicio`); an empty
    // answer means the dialog was cancelled. Tests replace it.
    std::function<QString(const QString &inicio)> escolherPasta;

public slots:
    void reject() override; // Esc and the close button: "Cancelar"

protected:
    void showEvent(QShowEvent *evento) override;

private:
    void Montar();
    QWidget *PaginaBoasVindas();
    QWidget *PaginaSistema();
    QWidget *PaginaAgendamento();
    QWidget *PaginaDescricao();
    QWidget *PaginaConcluido();
    void Atualizar();
    void btnProcurarClick();
    void btnConcluidoClick();
    void Executar(const std::function<void()> &acao);

    // VisaoAssistente
    void MostrarAvisoFinalizando() override;
    void CursorOcupado(bool ocupado) override;
    void ProcessarEventos() override;
    void Fechar() override;

    std::unique_ptr<Assistente> assistente_;
    bool mostrado_ = false;
    bool concluindo_ = false;
    bool cursorOcupado_ = false;

    QStackedWidget *paginas_ = nullptr;
    QWidget *painelLateral_ = nullptr;
    QLabel *passos_[3] = {};
    QPushButton *btnVoltar_ = nullptr, *btnAvancar_ = nullptr, *btnConcluido_ = nullptr, *btnCancelar_ = nullptr;
    QLabel *lblAviso_ = nullptr;
    QCheckBox *chkAutoWizard_ = nullptr;
    QRadioButton *rbKelt_ = nullptr, *rbOrdane_ = nullptr;
    QButtonGroup *grupoProduto_ = nullptr;
    QCheckBox *chkIncluirPasta_ = nullptr;
    QLineEdit *edtPasta_ = nullptr;
    QLabel *lblMotivoPasta_ = nullptr; // why the folder cannot be used
    QPushButton *btnProcurar_ = nullptr;
    QRadioButton *rbDiario_ = nullptr, *rbCronometro_ = nullptr;
    QLabel *lblHora_ = nullptr;
    QTimeEdit *edtHora_ = nullptr;
    QLineEdit *edtDescricao_ = nullptr;
    QLabel *lnkPasta_ = nullptr;
    QCheckBox *chkCopiaDisco_ = nullptr;
};

// Start-up of a normal start: the wizard is created (its new job row inserted); with autoWizard true the row
// is discarded and nothing shows, otherwise the wizard shows modally until it closes. Returns whether a job
// was created. Errors (a job table that cannot take a row) propagate.
bool OferecerAssistenteNoInicio(DependenciasAssistente dependencias, QWidget *parent);
// "Novo assistido": the wizard, shown modally whatever autoWizard says. Returns whether a job was created.
bool AbrirAssistente(DependenciasAssistente dependencias, QWidget *parent);

} // namespace tarvo::wizard
