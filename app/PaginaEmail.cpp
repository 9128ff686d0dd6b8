/*
 * Lays out the e-mail page and binds each field to a column of the settings table through a
 * Vinculo. The check box is stored at once, and the text fields are stored on leaving. Any event
 * on the table reloads every binding through Atualizar, and GravarPendentes hands the pending
 * values back, reporting success as a bool. The panel's visibility and the test button follow
 * SeguirCaixa, which also reads envioDisponivel_, set from outside through DefinirEnvioDisponivel.
 */
#include "app/PaginaEmail.h"

#include "app/FormularioCampos.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvo::app {

PaginaEmail::PaginaEmail(store::Table &config, Vinculo::Relator erro, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Configura E-mail"));
    auto *coluna = new QVBoxLayout(this);
    // Lives outside painel, so it stays visible when the panel is hidden.
    chkEnviar = CaixaMarcacao(this, coluna, QStringLiteral("Enviar e-mail após efetuar backup"));

    painel = new QWidget(this);
    auto *colunaPainel = new QVBoxLayout(painel);
    colunaPainel->setContentsMargins(0, 0, 0, 0);
    auto *formulario = new QFormLayout;
    colunaPainel->addLayout(formulario);
    edtDestinatario = CampoTexto(formulario, QStringLiteral("E-mail do destinatário"));
    edtRemetente = CampoTexto(formulario, QStringLiteral("E-mail do Remetente"));
    edtAssunto = CampoTexto(formulario, QStringLiteral("Assunto"));
    memoComentario = new QPlainTextEdit(painel);
    memoComentario->setTabChangesFocus(true);
    memoComentario->setMaximumHeight(90);
    Rotular(formulario, QStringLiteral("Comentário"), memoComentario);

    QFormLayout *formularioSmtp = nullptr;
    // GrupoFormulario fills formularioSmtp with the group's own form, so the SMTP rows below land
    // inside the group and not in the report form.
    grupoSmtp = GrupoFormulario(painel, colunaPainel, QStringLiteral("Configuração (SMTP)"), formularioSmtp);
    edtServidor = CampoTexto(formularioSmtp, QStringLiteral("Servidor:"));
    edtPorta = new QLineEdit(grupoSmtp);
    // Limits typing to whole numbers from 0 to 65535, the TCP port range.
    edtPorta->setValidator(new QIntValidator(0, 65535, edtPorta));
    edtPorta->setMaximumWidth(80);
    LinhaComDica(formularioSmtp, QStringLiteral("Porta:"), edtPorta, QStringLiteral("Padrão: 25"));
    edtUsuario = CampoTexto(formularioSmtp, QStringLiteral("Usuário:"));
    edtSenha = CampoTexto(formularioSmtp, QStringLiteral("Senha:"));
    edtSenha->setEchoMode(QLineEdit::Password);
    coluna->addWidget(painel);

    btnTestarEnvio = new QPushButton(QStringLiteral("Testar envio"), this);
    btnTestarEnvio->setAccessibleName(btnTestarEnvio->text());
    auto *linhaBotao = new QHBoxLayout;
    linhaBotao->addWidget(btnTestarEnvio);
    linhaBotao->addStretch();
    coluna->addLayout(linhaBotao);
    coluna->addStretch();

    // Only the check box is stored at once; every other field waits until focus leaves it.
    vinculos_ = {new Vinculo(config, "emailAutoEnviar", chkEnviar, Postagem::Imediata, erro),
                 new Vinculo(config, "emailDestin", edtDestinatario, Postagem::AoSair, erro),
                 new Vinculo(config, "emailRemet", edtRemetente, Postagem::AoSair, erro),
                 new Vinculo(config, "emailAssunto", edtAssunto, Postagem::AoSair, erro),
                 new Vinculo(config, "emailTexto", memoComentario, Postagem::AoSair, erro),
                 new Vinculo(config, "smtpHost", edtServidor, Postagem::AoSair, erro),
                 new Vinculo(config, "smtpPorta", edtPorta, Postagem::AoSair, erro),
                 new Vinculo(config, "smtpUsuario", edtUsuario, Postagem::AoSair, erro),
                 new Vinculo(config, "smtpSenha", edtSenha, Postagem::AoSair, erro)};
    connect(chkEnviar, &QCheckBox::toggled, this, &PaginaEmail::SeguirCaixa);
    // Any event on the settings table reloads every bound field from it.
    inscricao_ = config.Listen([this](store::Table &, store::TableEvent) { Atualizar(); });
    // Brings the panel and button into line with the check box as it stands after construction,
    // since toggled reports only later changes.
    SeguirCaixa();
}

void PaginaEmail::SeguirCaixa() {
    painel->setVisible(chkEnviar->isChecked());
    // Both conditions are needed: a checked box with sending not yet available still leaves the
    // button disabled.
    btnTestarEnvio->setEnabled(chkEnviar->isChecked() && envioDisponivel_);
}

void PaginaEmail::DefinirEnvioDisponivel(bool disponivel) {
    envioDisponivel_ = disponivel;
    // An empty tooltip removes the explanation once sending becomes available.
    btnTestarEnvio->setToolTip(disponivel ? QString()
                                          : QStringLiteral("O envio de teste ainda não está ligado a esta janela."));
    SeguirCaixa();
}

void PaginaEmail::Atualizar() {
    AtualizarTodos(vinculos_);
}

bool PaginaEmail::GravarPendentes() {
    return GravarTodos(vinculos_);
}

} // namespace tarvo::app
