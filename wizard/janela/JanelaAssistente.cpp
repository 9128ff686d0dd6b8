/*
 * Builds the wizard's Qt dialog and keeps it in step with the Assistente logic. Montar creates
 * five pages in a QStackedWidget, and Atualizar uses PaginaAtual() cast to int as the stack index,
 * so the Pagina values must follow the same order. Each action the person takes goes through
 * Executar, which runs one logic call, shows any std::exception in a message box and then repaints
 * every control from the logic's state. The window is also the logic's VisaoAssistente (busy
 * cursor, warning label, event pumping, closing); the constructor registers it and the destructor
 * removes it.
 */
#include "wizard/janela/JanelaAssistente.h"

#include "store/FieldLists.h"
#include "wizard/TextosAssistente.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tarvo::wizard {
namespace {

// Both overloads read the text as UTF-8: one takes std::string values from the logic, the other
// takes the C-string constants.
QString Q(const std::string &texto) {
    return QString::fromStdString(texto);
}
QString Q(const char *texto) {
    return QString::fromUtf8(texto);
}

// A caption without its '&' marks, as an accessible name.
QString SemAtalho(const char *texto) {
    return Q(texto).remove(QLatin1Char('&'));
}

// With quebrar false the label stays on one line; the side panel labels and the time row use this.
QLabel *Texto(const char *texto, QWidget *pai, bool quebrar = true) {
    auto *rotulo = new QLabel(Q(texto), pai);
    rotulo->setWordWrap(quebrar);
    rotulo->setAccessibleName(Q(texto));
    return rotulo;
}

QLabel *Titulo(const char *texto, QWidget *pai) {
    QLabel *rotulo = Texto(texto, pai);
    QFont fonte = rotulo->font();
    fonte.setBold(true);
    // Scales the inherited size, so a 9 pt font becomes 12.6 pt.
    fonte.setPointSizeF(fonte.pointSizeF() * 1.4);
    rotulo->setFont(fonte);
    return rotulo;
}

// Returns the same control, so creating and naming it fits in one expression.
template <typename Controle> Controle *Nomear(Controle *controle, const char *nomeObjeto, const QString &acessivel) {
    controle->setObjectName(QLatin1String(nomeObjeto));
    controle->setAccessibleName(acessivel);
    return controle;
}

// Keeps only the time of day: the millisecond count is reduced modulo 86,400,000 (one day), so
// 90,000,000 ms becomes 3,600,000, which is 01:00:00.
QTime ParaQTime(platform::TDateTime hora) {
    const int64_t ms = platform::ToMilliseconds(hora) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

} // namespace

TFrmWizard::TFrmWizard(DependenciasAssistente dependencias, QWidget *parent)
    : TFrmWizard(std::make_unique<Assistente>(std::move(dependencias)), parent) {}

// Montar must run before Atualizar, which uses every widget pointer it sets. The callback is set
// after SetVisao, and the final Atualizar shows the starting state.
TFrmWizard::TFrmWizard(std::unique_ptr<Assistente> assistente, QWidget *parent)
    : QDialog(parent), assistente_(std::move(assistente)) {
    setWindowTitle(Q(kTituloJanela));
    setModal(true);
    setObjectName(QStringLiteral("TFrmWizard"));
    Montar();
    assistente_->SetVisao(this);
    assistente_->AoAlterar = [this] { Atualizar(); };
    Atualizar();
}

// Members are destroyed after this body, so the logic's destructor still runs. Clearing the
// callbacks first stops it from calling Atualizar or the view methods on a window that is half
// destroyed. The busy cursor is restored because Qt's override cursor is application-wide and
// would outlive the window.
TFrmWizard::~TFrmWizard() {
    if (cursorOcupado_)
        QApplication::restoreOverrideCursor();
    assistente_->AoAlterar = nullptr;
    assistente_->SetVisao(nullptr);
    // A window that closes unfinished takes its pending row with it (the logic's destructor cancels it).
}

void TFrmWizard::Montar() {
    auto *raiz = new QVBoxLayout(this);
    auto *corpo = new QHBoxLayout();
    raiz->addLayout(corpo, 1);

    painelLateral_ = new QWidget(this);
    painelLateral_->setObjectName(QStringLiteral("painelLateral"));
    painelLateral_->setAutoFillBackground(true);
    QPalette paleta = painelLateral_->palette();
    paleta.setColor(QPalette::Window, paleta.color(QPalette::Mid));
    painelLateral_->setPalette(paleta);
    // The side panel has a fixed width, so switching pages does not move the page area.
    painelLateral_->setFixedWidth(140);
    auto *lateral = new QVBoxLayout(painelLateral_);
    const char *nomes[3] = {kPainelSistema, kPainelAgendamento, kPainelDescricao};
    for (int i = 0; i < 3; ++i) {
        passos_[i] = Texto(nomes[i], painelLateral_, false);
        lateral->addWidget(passos_[i]);
    }
    lateral->addStretch(1);
    corpo->addWidget(painelLateral_);

    paginas_ = new QStackedWidget(this);
    // Pages are added in Pagina order; Atualizar relies on that order for the stack index.
    paginas_->addWidget(PaginaBoasVindas());
    paginas_->addWidget(PaginaSistema());
    paginas_->addWidget(PaginaAgendamento());
    paginas_->addWidget(PaginaDescricao());
    paginas_->addWidget(PaginaConcluido());
    corpo->addWidget(paginas_, 1);

    // Stays hidden until MostrarAvisoFinalizando shows it.
    lblAviso_ = Texto(kAvisoFinalizando, this);
    lblAviso_->setObjectName(QStringLiteral("lblAviso"));
    lblAviso_->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblAviso_->hide();
    raiz->addWidget(lblAviso_);

    auto *botoes = new QHBoxLayout();
    botoes->addStretch(1);
    btnVoltar_ = Nomear(new QPushButton(Q(kBotaoVoltar), this), "btnVoltar", SemAtalho(kBotaoVoltar));
    btnAvancar_ = Nomear(new QPushButton(Q(kBotaoAvancar), this), "btnAvancar", SemAtalho(kBotaoAvancar));
    btnConcluido_ = Nomear(new QPushButton(Q(kBotaoConcluido), this), "btnConcluido", SemAtalho(kBotaoConcluido));
    btnCancelar_ = Nomear(new QPushButton(Q(kBotaoCancelar), this), "btnCancelar", Q(kBotaoCancelar));
    for (QPushButton *b : {btnVoltar_, btnAvancar_, btnConcluido_, btnCancelar_}) {
        // QDialog makes a focused autoDefault button the default. Turning that off leaves Enter to
        // the default that Atualizar chooses.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    raiz->addLayout(botoes);

    connect(btnVoltar_, &QPushButton::clicked, this, [this] { Executar([this] { assistente_->Voltar(); }); });
    connect(btnAvancar_, &QPushButton::clicked, this, [this] { Executar([this] { assistente_->Avancar(); }); });
    connect(btnConcluido_, &QPushButton::clicked, this, &TFrmWizard::btnConcluidoClick);
    // Cancelar takes the same path as Esc and the title-bar close button.
    connect(btnCancelar_, &QPushButton::clicked, this, &TFrmWizard::reject);
    resize(600, 400);
}

QWidget *TFrmWizard::PaginaBoasVindas() {
    auto *pagina = new QWidget(this);
    auto *l = new QVBoxLayout(pagina);
    l->addWidget(Titulo(kTituloBoasVindas, pagina));
    l->addWidget(Texto(kTextoBoasVindas, pagina));
    l->addWidget(Texto(kPromptBoasVindas, pagina));
    l->addStretch(1);
    chkAutoWizard_ = Nomear(new QCheckBox(Q(kAutoWizard), pagina), "chkAutoWizard", Q(kAutoWizard));
    // Keeps the box to two states, so clicked always carries checked or unchecked.
    chkAutoWizard_->setTristate(false);
    l->addWidget(chkAutoWizard_);
    connect(chkAutoWizard_, &QCheckBox::clicked, this,
            [this](bool marcado) { Executar([this, marcado] { assistente_->DefinirAutoWizard(marcado); }); });
    return pagina;
}

QWidget *TFrmWizard::PaginaSistema() {
    auto *pagina = new QWidget(this);
    auto *l = new QVBoxLayout(pagina);
    l->addWidget(Titulo(kTituloPasso1, pagina));
    l->addWidget(Texto(kPerguntaPasso1, pagina));
    rbKelt_ = Nomear(new QRadioButton(Q(kProdutoKelt), pagina), "rbKelt", Q(kProdutoKelt));
    l->addWidget(rbKelt_);
    QLabel *nota = Texto(kNotaKelt, pagina);
    nota->setIndent(24);
    l->addWidget(nota);
    rbOrdane_ = Nomear(new QRadioButton(Q(kProdutoOrdane), pagina), "rbOrdane", Q(kProdutoOrdane));
    l->addWidget(rbOrdane_);
    // An exclusive group is used so Atualizar can briefly turn exclusivity off and clear both
    // buttons.
    grupoProduto_ = new QButtonGroup(pagina);
    grupoProduto_->addButton(rbKelt_);
    grupoProduto_->addButton(rbOrdane_);
    chkIncluirPasta_ =
        Nomear(new QCheckBox(Q(kIncluirPastaPrograma), pagina), "chkIncluirPasta", Q(kIncluirPastaPrograma));
    l->addWidget(chkIncluirPasta_);
    l->addSpacing(12);
    QLabel *legenda = Texto(kLegendaPasta, pagina);
    l->addWidget(legenda);
    auto *linha = new QHBoxLayout();
    edtPasta_ = Nomear(new QLineEdit(pagina), "edtPasta", Q(kLegendaPasta));
    legenda->setBuddy(edtPasta_);
    btnProcurar_ = Nomear(new QPushButton(Q(kBotaoProcurar), pagina), "btnProcurar", Q(kBotaoProcurar));
    btnProcurar_->setAutoDefault(false);
    linha->addWidget(edtPasta_, 1);
    linha->addWidget(btnProcurar_);
    l->addLayout(linha);
    lblMotivoPasta_ = new QLabel(pagina);
    lblMotivoPasta_->setObjectName(QStringLiteral("lblMotivoPasta"));
    lblMotivoPasta_->setWordWrap(true);
    lblMotivoPasta_->setStyleSheet(QStringLiteral("color: #b00000;"));
    l->addWidget(lblMotivoPasta_);
    l->addStretch(1);

    connect(rbKelt_, &QRadioButton::clicked, this,
            [this] { Executar([this] { assistente_->EscolherProduto(Produto::Kelt); }); });
    connect(rbOrdane_, &QRadioButton::clicked, this,
            [this] { Executar([this] { assistente_->EscolherProduto(Produto::Ordane); }); });
    connect(edtPasta_, &QLineEdit::textEdited, this,
            [this](const QString &texto) { Executar([&] { assistente_->DigitarPasta(texto.toStdString()); }); });
    // Runs on Enter or when focus leaves the field. isModified catches typing even when the text
    // already equals Pasta(). Resetting the flag stops a later focus change without new typing
    // from sending the same folder again.
    connect(edtPasta_, &QLineEdit::editingFinished, this, [this] {
        if (edtPasta_->text().toStdString() != assistente_->Pasta() || edtPasta_->isModified())
            Executar([this] { assistente_->DefinirPasta(edtPasta_->text().toStdString()); });
        edtPasta_->setModified(false);
    });
    connect(btnProcurar_, &QPushButton::clicked, this, &TFrmWizard::btnProcurarClick);
    return pagina;
}

QWidget *TFrmWizard::PaginaAgendamento() {
    auto *pagina = new QWidget(this);
    auto *l = new QVBoxLayout(pagina);
    l->addWidget(Titulo(kTituloPasso2, pagina));
    l->addWidget(Texto(kPerguntaPasso2, pagina));
    rbDiario_ = Nomear(new QRadioButton(Q(kDiario), pagina), "rbDiario", Q(kDiario));
    rbCronometro_ = Nomear(new QRadioButton(Q(kCronometro), pagina), "rbCronometro", Q(kCronometro));
    l->addWidget(rbDiario_);
    l->addWidget(rbCronometro_);
    auto *linha = new QHBoxLayout();
    lblHora_ = Texto(kLegendaDiario, pagina, false);
    lblHora_->setObjectName(QStringLiteral("lblHora"));
    edtHora_ = Nomear(new QTimeEdit(pagina), "edtHora", Q(kLegendaDiario));
    edtHora_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    lblHora_->setBuddy(edtHora_);
    linha->addWidget(lblHora_);
    linha->addWidget(edtHora_);
    linha->addWidget(Texto(kDicaHora, pagina, false));
    linha->addStretch(1);
    l->addLayout(linha);
    l->addStretch(1);

    connect(rbDiario_, &QRadioButton::clicked, this,
            [this] { Executar([this] { assistente_->EscolherAgenda(TipoAgenda::Diario); }); });
    connect(rbCronometro_, &QRadioButton::clicked, this,
            [this] { Executar([this] { assistente_->EscolherAgenda(TipoAgenda::Cronometro); }); });
    connect(edtHora_, &QTimeEdit::userTimeChanged, this, [this](QTime hora) {
        Executar([this, hora] {
            // Milliseconds are always zero, because the editor shows seconds at most.
            assistente_->DefinirHora(platform::EncodeTime(hora.hour(), hora.minute(), hora.second(), 0));
        });
    });
    return pagina;
}

QWidget *TFrmWizard::PaginaDescricao() {
    auto *pagina = new QWidget(this);
    auto *l = new QVBoxLayout(pagina);
    l->addWidget(Titulo(kTituloPasso3, pagina));
    QLabel *pergunta = Texto(kPerguntaPasso3, pagina);
    l->addWidget(pergunta);
    edtDescricao_ = Nomear(new QLineEdit(pagina), "edtDescricao", Q(kPerguntaPasso3));
    // The field's length is capped at the limit the store gives for the job table's "Descricao"
    // field.
    edtDescricao_->setMaxLength(store::EntryLimit(store::CamposTrabalhos(), "Descricao"));
    pergunta->setBuddy(edtDescricao_);
    l->addWidget(edtDescricao_);
    l->addSpacing(12);
    l->addWidget(Texto(kLegendaLocal, pagina));
    lnkPasta_ = new QLabel(pagina);
    lnkPasta_->setObjectName(QStringLiteral("lnkPasta"));
    lnkPasta_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->addWidget(lnkPasta_);
    l->addWidget(Texto(kDicaLink, pagina));
    l->addSpacing(12);
    chkCopiaDisco_ = Nomear(new QCheckBox(Q(kCopiaDisco), pagina), "chkCopiaDisco", Q(kCopiaDisco));
    l->addWidget(chkCopiaDisco_);
    l->addStretch(1);

    connect(edtDescricao_, &QLineEdit::textEdited, this,
            [this](const QString &texto) { Executar([&] { assistente_->DefinirDescricao(texto.toStdString()); }); });
    // The link's href is ignored; the logic opens the folder itself. This call does not go through
    // Executar, so no redraw follows it.
    connect(lnkPasta_, &QLabel::linkActivated, this, [this] { assistente_->AbrirPastaBackup(); });
    connect(chkCopiaDisco_, &QCheckBox::clicked, this,
            [this](bool marcado) { Executar([this, marcado] { assistente_->DefinirCopiaDisco(marcado); }); });
    return pagina;
}

QWidget *TFrmWizard::PaginaConcluido() {
    auto *pagina = new QWidget(this);
    auto *l = new QVBoxLayout(pagina);
    l->addWidget(Titulo(kTituloConcluido, pagina));
    l->addWidget(Texto(kTextoConcluido, pagina));
    l->addWidget(Texto(kPromptConcluido, pagina));
    l->addStretch(1);
    return pagina;
}

// Shows the logic's state. Programmatic changes do not come back as the person's actions: the handlers
// listen to clicked/textEdited/userTimeChanged only.
void TFrmWizard::Atualizar() {
    const Assistente &a = *assistente_;
    const int indice = static_cast<int>(a.PaginaAtual());
    paginas_->setCurrentIndex(indice);
    // Only indices 1 to 3 are steps: the welcome and final pages hide the panel, and no label is
    // bold on them.
    const bool passo = indice >= 1 && indice <= 3;
    painelLateral_->setVisible(passo);
    for (int i = 0; i < 3; ++i) {
        QFont fonte = passos_[i]->font();
        fonte.setBold(indice == i + 1);
        passos_[i]->setFont(fonte);
    }
    btnVoltar_->setEnabled(a.VoltarHabilitado());
    btnAvancar_->setEnabled(a.AvancarHabilitado());
    btnConcluido_->setVisible(a.ConcluidoVisivel());
    btnConcluido_->setEnabled(a.ConcluidoHabilitado());
    btnCancelar_->setVisible(a.CancelarVisivel());
    // Enter presses the page's default button: "Avançar", and on the last page "Concluído".
    btnConcluido_->setDefault(a.ConcluidoVisivel());
    btnAvancar_->setDefault(!a.ConcluidoVisivel());
    // The reason stays hidden until the person has typed or chosen something.
    const QString motivo = edtPasta_->text().isEmpty() && a.Pasta().empty() ? QString() : Q(a.MotivoPasta());
    lblMotivoPasta_->setText(motivo);
    lblMotivoPasta_->setAccessibleName(motivo);
    lblMotivoPasta_->setVisible(!motivo.isEmpty());
    if (a.PaginaAtual() == Pagina::Concluido)
        btnConcluido_->setFocus();

    chkAutoWizard_->setChecked(assistente_->AutoWizard());
    const auto produto = a.ProdutoEscolhido();
    if (produto) {
        (*produto == Produto::Kelt ? rbKelt_ : rbOrdane_)->setChecked(true);
    } else {
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted while
        // both are cleared, for example when the logic has no product chosen.
        grupoProduto_->setExclusive(false);
        rbKelt_->setChecked(false);
        rbOrdane_->setChecked(false);
        grupoProduto_->setExclusive(true);
    }
    // Comparing first avoids setText while the person types, because setText moves the cursor to
    // the end and clears the modified flag.
    if (edtPasta_->text().toStdString() != a.Pasta())
        edtPasta_->setText(Q(a.Pasta()));
    (a.Agenda() == TipoAgenda::Diario ? rbDiario_ : rbCronometro_)->setChecked(true);
    lblHora_->setText(Q(a.LegendaHora()));
    edtHora_->setAccessibleName(Q(a.LegendaHora()));
    // setTime does not emit userTimeChanged, so this does not loop back into DefinirHora.
    if (edtHora_->time() != ParaQTime(a.Hora()))
        edtHora_->setTime(ParaQTime(a.Hora()));
    if (edtDescricao_->text().toStdString() != a.Descricao())
        edtDescricao_->setText(Q(a.Descricao()));
    const QString pasta = Q(a.PastaBackup());
    // The path is escaped for both href and text, so a folder such as "A&B" shows as written
    // instead of breaking the markup.
    lnkPasta_->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(pasta.toHtmlEscaped(), pasta.toHtmlEscaped()));
    lnkPasta_->setAccessibleName(pasta);
    chkCopiaDisco_->setChecked(a.CopiaDisco());
}

void TFrmWizard::showEvent(QShowEvent *evento) {
    QDialog::showEvent(evento);
    // showEvent fires again after a minimize and restore; the flag makes AoMostrar run only on the
    // first show.
    if (!mostrado_) {
        mostrado_ = true;
        Executar([this] { assistente_->AoMostrar(); });
    }
}

// Only std::exception is caught; anything else propagates. Atualizar runs even after a failure, so
// the window shows whatever state the logic was left in.
void TFrmWizard::Executar(const std::function<void()> &acao) {
    try {
        acao();
    } catch (const std::exception &e) {
        QMessageBox::critical(this, Q(kTituloJanela), QString::fromStdString(e.what()));
    }
    Atualizar();
}

void TFrmWizard::btnProcurarClick() {
    const QString inicio = edtPasta_->text();
    const QString escolhida =
        escolherPasta ? escolherPasta(inicio) : QFileDialog::getExistingDirectory(this, Q(kLegendaPasta), inicio);
    // Capturing by reference is valid because Executar runs the action at once.
    if (!escolhida.isEmpty())
        Executar([&] { assistente_->DefinirPasta(escolhida.toStdString()); });
}

void TFrmWizard::btnConcluidoClick() {
    // Fechar, when the logic calls it during Concluir, reads this flag and closes with Accepted;
    // any other close is Rejected.
    concluindo_ = true;
    Executar([this] { assistente_->Concluir(); });
    concluindo_ = false;
}

void TFrmWizard::reject() {
    // If the logic refuses to cancel and is still not finished, the window stays open.
    if (!assistente_->Terminado()) {
        Executar([this] { assistente_->Cancelar(); }); // closes through Fechar
        if (!assistente_->Terminado())
            return;
    }
    // When Cancelar has already closed the dialog through Fechar, it is no longer visible, and a
    // second reject is skipped.
    if (isVisible())
        QDialog::reject();
}

void TFrmWizard::MostrarAvisoFinalizando() {
    lblAviso_->show();
    // repaint draws at once, because the event loop may not run during the work that follows.
    lblAviso_->repaint();
    repaint();
}

void TFrmWizard::CursorOcupado(bool ocupado) {
    // The guard keeps set and restore paired, since the override cursor is a stack and each extra
    // push needs its own restore.
    if (ocupado == cursorOcupado_)
        return;
    cursorOcupado_ = ocupado;
    if (ocupado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFrmWizard::ProcessarEventos() {
    // Painting and timers keep running during long work. Clicks and keys are not processed, so no
    // second action can start partway through.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmWizard::Fechar() {
    done(concluindo_ ? QDialog::Accepted : QDialog::Rejected);
}

bool OferecerAssistenteNoInicio(DependenciasAssistente dependencias, QWidget *parent) {
    std::unique_ptr<Assistente> assistente = AssistenteDoInicio(std::move(dependencias));
    // A null wizard means the start-up rule chose not to show it.
    if (!assistente)
        return false;
    TFrmWizard janela(std::move(assistente), parent);
    // The result is Accepted only when Fechar ran during Concluir.
    return janela.exec() == QDialog::Accepted;
}

bool AbrirAssistente(DependenciasAssistente dependencias, QWidget *parent) {
    TFrmWizard janela(std::move(dependencias), parent);
    return janela.exec() == QDialog::Accepted;
}

} // namespace tarvo::wizard
