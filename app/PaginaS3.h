#pragma once
// Page "Configura S3" (ribbon button "S3" of the group "Servidores"): the off-site target of Destinos.xml, an
// S3-compatible bucket that every new archive is also copied to. The check box "Enviar cada backup também ao
// bucket S3 abaixo:" (the target's Ativo, stored at once) shows and hides the groups "Servidor S3", "Conta de
// acesso" and "Local de armazenamento"; leaving a field posts the target's pending edit (the first edit creates the
// target). The secret key is shown masked. "Testar conexão" stores what was typed, lists the bucket and shows the
// answer below the button.
#include "app/Vinculo.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tarvo::app {

class PaginaS3 final : public QWidget {
    Q_OBJECT
public:
    // `testar` lists the bucket of the target in a row of `destinos` (the program's deliveries; the window keeps
    // handling its events) and returns the answer as a text for the user.
    using Testar = std::function<std::string(store::RowId)>;

    PaginaS3(store::Table &destinos, Vinculo::Relator erro, Testar testar, QWidget *parent = nullptr);

    void SeguirCaixa();
    void Atualizar();
    bool GravarPendentes();
    // Stores the typed values (posting the target), then lists the bucket and shows the answer.
    void TestarConexao();

    QCheckBox *chkEnviar = nullptr;
    QGroupBox *grupoServidor = nullptr;
    QGroupBox *grupoConta = nullptr;
    QGroupBox *grupoLocal = nullptr;
    QLineEdit *edtEndpoint = nullptr;
    QLineEdit *edtRegiao = nullptr;
    QLineEdit *edtChaveAcesso = nullptr;
    QLineEdit *edtChaveSecreta = nullptr;
    QLineEdit *edtBucket = nullptr;
    QLineEdit *edtPrefixo = nullptr;
    QPushButton *btnTestar = nullptr;
    QLabel *lblResultado = nullptr;

private:
    store::Table &destinos_;
    Testar testar_;
    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
};

} // namespace tarvo::app
