/*
 * Lays out the FTP page: a check box stored at once, plus server, account and folder fields bound
 * to settings columns and posted on leaving. SeguirCaixa shows or hides the three groups together
 * when the box changes. Any event on the settings table reloads every field through Atualizar.
 */
#include "app/PaginaFtp.h"

#include "app/FormularioCampos.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QVBoxLayout>

namespace tarvo::app {
PaginaFtp::PaginaFtp(store::Table &config, Vinculo::Relator erro, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Configura FTP"));
    auto *coluna = new QVBoxLayout(this);
    chkEnviar = CaixaMarcacao(this, coluna, QStringLiteral("Enviar o backup para o Host de ftp remoto abaixo:"));

    QFormLayout *formulario = nullptr;
    grupoServidor = GrupoFormulario(this, coluna, QStringLiteral("Configuração - Servidor de FTP"), formulario);
    edtHost = CampoTexto(formulario, QStringLiteral("Nome do host:"));
    edtPorta = new QLineEdit(grupoServidor);
    // The validator accepts only 0 to 999, so a port such as 2121 can't be typed into this field.
    edtPorta->setValidator(new QIntValidator(0, 999, edtPorta));
    edtPorta->setMaximumWidth(80);
    LinhaComDica(formulario, QStringLiteral("Porta:"), edtPorta, QStringLiteral("Padrão: 21"));

    // GrupoFormulario reassigns formulario to each new group's form, so the rows that follow go
    // into that group.
    grupoConta = GrupoFormulario(this, coluna, QStringLiteral("Conta de acesso"), formulario);
    edtUsuario = CampoTexto(formulario, QStringLiteral("Usuário:"));
    edtSenha = CampoTexto(formulario, QStringLiteral("Senha:"));
    edtSenha->setEchoMode(QLineEdit::Password);

    grupoLocal = GrupoFormulario(this, coluna, QStringLiteral("Local de armazenamento"), formulario);
    edtDiretorio = CampoTexto(formulario, QStringLiteral("Diretório destino no host remoto:"));
    coluna->addStretch();

    vinculos_ = {new Vinculo(config, "ftpAutoEnviar", chkEnviar, Postagem::Imediata, erro),
                 new Vinculo(config, "ftpHost", edtHost, Postagem::AoSair, erro),
                 new Vinculo(config, "ftpPorta", edtPorta, Postagem::AoSair, erro),
                 new Vinculo(config, "ftpUsuario", edtUsuario, Postagem::AoSair, erro),
                 new Vinculo(config, "ftpSenha", edtSenha, Postagem::AoSair, erro),
                 new Vinculo(config, "ftpHostDir", edtDiretorio, Postagem::AoSair, erro)};
    connect(chkEnviar, &QCheckBox::toggled, this, &PaginaFtp::SeguirCaixa);
    inscricao_ = config.Listen([this](store::Table &, store::TableEvent) { Atualizar(); });
    // Sets the groups' visibility from the check box once at start; later changes arrive through
    // toggled.
    SeguirCaixa();
}

void PaginaFtp::SeguirCaixa() {
    for (QGroupBox *g : {grupoServidor, grupoConta, grupoLocal})
        g->setVisible(chkEnviar->isChecked());
}

void PaginaFtp::Atualizar() {
    AtualizarTodos(vinculos_);
}

bool PaginaFtp::GravarPendentes() {
    return GravarTodos(vinculos_);
}

} // namespace tarvo::app
