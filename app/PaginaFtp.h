#pragma once
// Page "Configura FTP": the check box "Enviar o backup para o Host de ftp remoto abaixo:" (stored at once)
// that shows and hides the groups "Configuração - Servidor de FTP", "Conta de acesso" and "Local de
// armazenamento". Leaving a field posts the settings row's pending edit. The password is shown masked.
#include "app/Vinculo.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>
#include <vector>

namespace tarvo::app {

class PaginaFtp final : public QWidget {
    Q_OBJECT
public:
    PaginaFtp(store::Table &config, Vinculo::Relator erro, QWidget *parent = nullptr);

    void SeguirCaixa();
    void Atualizar();
    bool GravarPendentes();

    QCheckBox *chkEnviar = nullptr;
    QGroupBox *grupoServidor = nullptr;
    QGroupBox *grupoConta = nullptr;
    QGroupBox *grupoLocal = nullptr;
    QLineEdit *edtHost = nullptr;
    QLineEdit *edtPorta = nullptr;
    QLineEdit *edtUsuario = nullptr;
    QLineEdit *edtSenha = nullptr;
    QLineEdit *edtDiretorio = nullptr;

private:
    store::Subscription inscricao_;
    std::vector<Vinculo *> vinculos_;
};

} // namespace tarvo::app
