/*
 * Builds the command ribbon: a tab bar over a sideways-scrolling stack with one framed page per
 * tab, each page a row of captioned groups divided by vertical lines. NovoGrupo opens a group and
 * hands back, through its reference parameter, the row layout that the next Grande calls fill, so
 * a group's buttons must be made after its NovoGrupo and before the next one. Botao gives large
 * and small buttons their common look. Changing tabs changes pages, and the scroll area's height
 * is fixed once, after both pages are built.
 */
#include "app/FaixaComandos.h"

#include "app/Icones.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace tarvo::app {
namespace {

// Large buttons draw the text under a 32x32 icon and are at least 64 wide; small ones put it
// beside a 16x16 icon. The group goes into the accessible description, which tells apart the two
// "Editar" and the two "Cancelar" buttons.
QToolButton *Botao(QWidget *pai, const QString &grupo, const QString &texto, const QIcon &icone, bool alternar,
                   bool grande) {
    auto *b = new QToolButton(pai);
    b->setText(texto);
    b->setIcon(icone);
    b->setCheckable(alternar);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus); // every command reachable with Tab and Space
    b->setToolButtonStyle(grande ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(grande ? QSize(32, 32) : QSize(16, 16));
    if (grande)
        b->setMinimumWidth(64);
    b->setAccessibleName(texto);
    b->setAccessibleDescription(grupo);
    return b;
}

} // namespace

FaixaComandos::FaixaComandos(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Faixa de comandos"));
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);

    abas = new QTabBar(this);
    abas->addTab(QStringLiteral("Backup"));
    abas->addTab(QStringLiteral("Configurações"));
    abas->setAccessibleName(QStringLiteral("Abas da faixa de comandos"));
    abas->setFocusPolicy(Qt::StrongFocus);
    // Without a base line and without expanding, the tabs keep their natural width at the left.
    abas->setDrawBase(false);
    abas->setExpanding(false);
    coluna->addWidget(abas);

    // In a narrow window the commands scroll sideways instead of being cut off; the command that takes the
    // focus is brought into view.
    rolagem_ = new QScrollArea(this);
    rolagem_->setFrameShape(QFrame::NoFrame);
    // A resizable widget lets the pages stretch to fill a wide window; they scroll only when the
    // window is narrower than their hint.
    rolagem_->setWidgetResizable(true);
    rolagem_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No vertical bar, since the height is fixed from the pages below.
    rolagem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolagem_->setAccessibleName(QStringLiteral("Comandos"));
    paineis_ = new QStackedWidget(rolagem_);
    rolagem_->setWidget(paineis_);
    coluna->addWidget(rolagem_);
    // focusChanged reports focus moves anywhere in the application; isAncestorOf limits the
    // scrolling to widgets on the ribbon pages, with a 4-pixel margin at the sides and none above
    // or below.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *agora) {
        if (agora && paineis_->isAncestorOf(agora))
            rolagem_->ensureWidgetVisible(agora, 4, 0);
    });

    auto *backup = new QFrame(paineis_);
    backup->setFrameShape(QFrame::StyledPanel);
    auto *linhaBackup = new QHBoxLayout(backup);
    linhaBackup->setContentsMargins(4, 2, 4, 2);

    // Stays null until the first NovoGrupo sets it, so no Grande call may come before a group is
    // opened.
    QHBoxLayout *botoes = nullptr;
    QString grupo = QStringLiteral("Trabalhos");
    NovoGrupo(linhaBackup, grupo, botoes);
    btnNovo = Grande(botoes, grupo, QStringLiteral("Novo"), IconeComando("document-new", QStyle::SP_FileIcon));
    btnEditarTrab = Grande(botoes, grupo, QStringLiteral("Editar"),
                           IconeComando("document-properties", QStyle::SP_FileDialogDetailedView), true);
    btnNovoWzrd = Grande(botoes, grupo, QStringLiteral("Novo assistido"),
                         IconeComando("tools-wizard", QStyle::SP_FileDialogStart));

    grupo = QStringLiteral("Executar backup");
    NovoGrupo(linhaBackup, grupo, botoes);
    btnIniciar =
        Grande(botoes, grupo, QStringLiteral("Iniciar"), IconeComando("media-playback-start", QStyle::SP_MediaPlay));
    dxbrlrgbtn11 =
        Grande(botoes, grupo, QStringLiteral("Cancelar"), IconeComando("process-stop", QStyle::SP_BrowserStop), true);

    grupo = QStringLiteral("Agendamento");
    NovoGrupo(linhaBackup, grupo, botoes);
    btnEditarAgend = Grande(botoes, grupo, QStringLiteral("Editar"),
                            IconeComando("x-office-calendar", QStyle::SP_FileDialogInfoView), true);
    // The small "Salvar" and "Cancelar" stack in a column inside the Agendamento row, beside its
    // large button; the stretch keeps them at the top.
    auto *pequenos = new QVBoxLayout;
    pequenos->setSpacing(0);
    botoes->addLayout(pequenos);
    dxbrbtn29 = Botao(backup, grupo, QStringLiteral("Salvar"),
                      IconeComando("document-save", QStyle::SP_DialogSaveButton), false, false);
    dxbrbtn30 = Botao(backup, grupo, QStringLiteral("Cancelar"),
                      IconeComando("edit-undo", QStyle::SP_DialogCancelButton), false, false);
    pequenos->addWidget(dxbrbtn29);
    pequenos->addWidget(dxbrbtn30);
    pequenos->addStretch();
    // Both start disabled; nothing here turns them on.
    dxbrbtn29->setEnabled(false);
    dxbrbtn30->setEnabled(false);

    grupo = QStringLiteral("Avançado");
    NovoGrupo(linhaBackup, grupo, botoes);
    btnEventos =
        Grande(botoes, grupo, QStringLiteral("Eventos"), IconeComando("system-run", QStyle::SP_CommandLink), true);
    btnHistor = Grande(botoes, grupo, QStringLiteral("Histórico"),
                       IconeComando("document-open-recent", QStyle::SP_FileDialogContentsView), true);

    grupo = QStringLiteral("Restauração");
    NovoGrupo(linhaBackup, grupo, botoes);
    btnRestaurar = Grande(botoes, grupo, QStringLiteral("Restaurar"),
                          IconeComando("document-revert", QStyle::SP_BrowserReload), true);
    linhaBackup->addStretch();
    paineis_->addWidget(backup);

    // The second page is built the same way, and botoes is taken over by its first group.
    auto *configuracoes = new QFrame(paineis_);
    configuracoes->setFrameShape(QFrame::StyledPanel);
    auto *linhaConfig = new QHBoxLayout(configuracoes);
    linhaConfig->setContentsMargins(4, 2, 4, 2);
    grupo = QStringLiteral("Servidores");
    NovoGrupo(linhaConfig, grupo, botoes);
    BtnConfigEmail =
        Grande(botoes, grupo, QStringLiteral("E-mail"), IconeComando("mail-send", QStyle::SP_MessageBoxInformation));
    BtnFTP = Grande(botoes, grupo, QStringLiteral("FTP"), IconeComando("network-server", QStyle::SP_DriveNetIcon));
    BtnS3 = Grande(botoes, grupo, QStringLiteral("S3"), IconeComando("folder-remote", QStyle::SP_DirLinkIcon));
    linhaConfig->addStretch();
    paineis_->addWidget(configuracoes);

    // Tab index and page index match because the pages are added in tab order: 0 "Backup", 1
    // "Configurações", as in the enum Aba.
    connect(abas, &QTabBar::currentChanged, paineis_, &QStackedWidget::setCurrentIndex);
    // Room for the commands and, when the window is narrow, the scroll bar under them.
    rolagem_->setFixedHeight(paineis_->sizeHint().height() +
                             rolagem_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rolagem_));
    // With a fixed vertical policy the ribbon never grows taller than its contents in the window's
    // layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A group: its buttons in a row over its caption, a line at its right edge.
QWidget *FaixaComandos::NovoGrupo(QHBoxLayout *linha, const QString &titulo, QHBoxLayout *&botoes) {
    // The frame and the separator get the page as parent, since the row layout is installed on the
    // page frame.
    auto *grupo = new QFrame(linha->parentWidget());
    grupo->setAccessibleName(titulo);
    auto *coluna = new QVBoxLayout(grupo);
    coluna->setContentsMargins(2, 0, 2, 0);
    coluna->setSpacing(0);
    // Created without a parent: adding it to the group's column gives it a place, and the
    // reference hands it to the caller.
    botoes = new QHBoxLayout;
    botoes->setSpacing(2);
    coluna->addLayout(botoes);
    auto *legenda = new QLabel(titulo, grupo);
    legenda->setAlignment(Qt::AlignCenter);
    legenda->setEnabled(false); // drawn in the muted colour of a group caption
    coluna->addWidget(legenda);
    linha->addWidget(grupo);
    // A separator follows every group, the last one included.
    auto *separador = new QFrame(linha->parentWidget());
    separador->setFrameShape(QFrame::VLine);
    separador->setFrameShadow(QFrame::Sunken);
    linha->addWidget(separador);
    return grupo;
}

QToolButton *FaixaComandos::Grande(QHBoxLayout *botoes, const QString &grupo, const QString &texto, QIcon icone,
                                   bool alternar) {
    // botoes is nested inside the group's column, so parentWidget gives the group frame; this
    // widget is only the fallback for a layout not yet installed.
    QToolButton *b = Botao(botoes->parentWidget() ? botoes->parentWidget() : this, grupo, texto, icone, alternar, true);
    botoes->addWidget(b);
    return b;
}

} // namespace tarvo::app
