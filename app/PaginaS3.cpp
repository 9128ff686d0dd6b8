/*
 * Lays out the S3 page over the destinos table. The check box stores the target's Ativo column at
 * once, and the endpoint, region, key, bucket and prefix fields are posted on leaving. The box
 * shows or hides the three groups, and any event on the table reloads the fields. TestarConexao
 * saves pending values and posts any open edit, then passes the current row to the caller's
 * testar_ function and shows the returned text, or the error met, in lblResultado.
 */
#include "app/PaginaS3.h"

#include "app/FormularioCampos.h"

#include <QFormLayout>
#include <QVBoxLayout>

namespace tarvo::app {
PaginaS3::PaginaS3(store::Table &destinos, Vinculo::Relator erro, Testar testar, QWidget *parent)
    : QWidget(parent), destinos_(destinos), testar_(std::move(testar)) {
    setAccessibleName(QStringLiteral("Configura S3"));
    auto *coluna = new QVBoxLayout(this);
    chkEnviar = CaixaMarcacao(this, coluna, QStringLiteral("Enviar cada backup também ao bucket S3 abaixo:"));

    QFormLayout *formulario = nullptr;
    grupoServidor = GrupoFormulario(this, coluna, QStringLiteral("Servidor S3"), formulario);
    edtEndpoint = new QLineEdit(grupoServidor);
    LinhaComDica(formulario, QStringLiteral("Endereço:"), edtEndpoint, QStringLiteral("http://... ou https://..."));
    edtRegiao = new QLineEdit(grupoServidor);
    edtRegiao->setMaximumWidth(160);
    LinhaComDica(formulario, QStringLiteral("Região:"), edtRegiao, QStringLiteral("Padrão: us-east-1"));

    grupoConta = GrupoFormulario(this, coluna, QStringLiteral("Conta de acesso"), formulario);
    edtChaveAcesso = CampoTexto(formulario, QStringLiteral("Chave de acesso:"));
    edtChaveSecreta = CampoTexto(formulario, QStringLiteral("Chave secreta:"));
    edtChaveSecreta->setEchoMode(QLineEdit::Password);

    grupoLocal = GrupoFormulario(this, coluna, QStringLiteral("Local de armazenamento"), formulario);
    edtBucket = CampoTexto(formulario, QStringLiteral("Bucket:"));
    edtPrefixo = CampoTexto(formulario, QStringLiteral("Prefixo:"));
    btnTestar = new QPushButton(QStringLiteral("Testar conexão"), grupoLocal);
    btnTestar->setAccessibleName(btnTestar->text());
    formulario->addRow(btnTestar);
    lblResultado = new QLabel(grupoLocal);
    lblResultado->setAccessibleName(QStringLiteral("Resultado do teste"));
    lblResultado->setWordWrap(true);
    // Lets the user select and copy the answer or error text.
    lblResultado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formulario->addRow(lblResultado);
    coluna->addStretch();

    // Each binding names the column of destinos it reads and writes; only Ativo is stored at once.
    vinculos_ = {new Vinculo(destinos, "Ativo", chkEnviar, Postagem::Imediata, erro),
                 new Vinculo(destinos, "Endpoint", edtEndpoint, Postagem::AoSair, erro),
                 new Vinculo(destinos, "Regiao", edtRegiao, Postagem::AoSair, erro),
                 new Vinculo(destinos, "ChaveAcesso", edtChaveAcesso, Postagem::AoSair, erro),
                 new Vinculo(destinos, "ChaveSecreta", edtChaveSecreta, Postagem::AoSair, erro),
                 new Vinculo(destinos, "Bucket", edtBucket, Postagem::AoSair, erro),
                 new Vinculo(destinos, "Prefixo", edtPrefixo, Postagem::AoSair, erro)};
    connect(chkEnviar, &QCheckBox::toggled, this, &PaginaS3::SeguirCaixa);
    connect(btnTestar, &QPushButton::clicked, this, &PaginaS3::TestarConexao);
    inscricao_ = destinos.Listen([this](store::Table &, store::TableEvent) { Atualizar(); });
    SeguirCaixa();
}

void PaginaS3::SeguirCaixa() {
    for (QGroupBox *g : {grupoServidor, grupoConta, grupoLocal})
        g->setVisible(chkEnviar->isChecked());
}

void PaginaS3::Atualizar() {
    AtualizarTodos(vinculos_);
}

bool PaginaS3::GravarPendentes() {
    return GravarTodos(vinculos_);
}

void PaginaS3::TestarConexao() {
    // A false result from the bindings ends the test before anything is posted or tried.
    if (!GravarPendentes())
        return;
    try {
        // Post runs only while an edit is open; a row already stored is tested as it is.
        if (destinos_.Editing())
            destinos_.Post();
    } catch (const std::exception &e) {
        // The button is not a command of the window's: its failure is told here, not left to escape the slot.
        lblResultado->setText(QString::fromStdString(e.what()));
        return;
    }
    const store::RowId linha = destinos_.CurrentRow();
    // With no current row there is no target to test, so the label asks for the fields instead.
    if (linha == store::kNoRow) {
        lblResultado->setText(QStringLiteral("Preencha o endereço, o bucket e as chaves do destino antes de testar."));
        return;
    }
    // The next line replaces this text in the same call, so it shows only if the window repaints
    // while testar_ runs.
    lblResultado->setText(QStringLiteral("Testando..."));
    lblResultado->setText(QString::fromStdString(testar_(linha)));
}

} // namespace tarvo::app
