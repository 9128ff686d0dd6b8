#pragma once
// Page "Configura E-mail": the check box "Enviar e-mail após efetuar backup" (stored at once) that shows the
// panel of report and SMTP fields and enables "Testar envio". Leaving a field posts the settings row's pending
// edit. The password is shown masked.
#include "app/Vinculo.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <vector>

namespace tarvo::app {

class PaginaEmail final : public QWidget {
    Q_OBJECT
public:
    PaginaEmail(store::Table &config, Vinculo::Relator erro, QWidget *parent = nullptr);

    // The panel's visibility and the button's state from the check box.
    void SeguirCaixa();
    void Atualizar();
    bool GravarPendentes();
    // "Testar envio" works only once the report can be sent from the window.
    void DefinirEnvioDisponivel(bool disponivel);

    QCheckBox *chkEnviar = nullptr;
    QWidget *painel = nullptr;
    QLineEdit *edtDestinatario = nullptr;
    QLineEdit *edtRemetente = nullptr;
    QLineEdit *edtAssunto = nullptr;
    QPlainTextEdit *memoComentario = nullptr;
    QGroupBox *grupoSmtp = nullptr;
    QLineEdit *edtServidor = nullptr;
    QLineEdit *edtPorta = nullptr;
    QLineEdit *edtUsuario = nullptr;
    QLineEdit *edtSenha = nullptr;
    QPushButton *btnTestarEnvio = nullptr;

private:
    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
    bool envioDisponivel_ = false;
};

} // namespace tarvo::app
