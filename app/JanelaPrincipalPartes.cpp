// The main window's parts and how its controls reach the commands: ribbon, page area, status bar, and the
// signals of the pages and lists.
#include "app/JanelaPrincipal.h"

#include <QApplication>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarvo::app {
void TfrmPrincipal::CriarPartes() {
    // What a field or a list cell could not store: in the log and in a message box, and the window goes on.
    const Vinculo::Relator erro = [this](const QString &texto) { RelatarErro(texto.toStdString()); };

    auto *central = new QWidget(this);
    auto *coluna = new QVBoxLayout(central);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    faixa_ = new FaixaComandos(central);
    coluna->addWidget(faixa_);

    paginas_ = new QStackedWidget(central);
    paginas_->setAccessibleName(QStringLiteral("Páginas"));
    email_ = new PaginaEmail(Dados().Config(), erro, paginas_);
    origem_ = new PaginaOrigem(Dados(), logView_, erro, paginas_);
    visualizar_ = new PaginaVisualizar(*sessao_, *dialogos_, erro, paginas_);
    avancado_ = new PaginaAvancado(paginas_);
    ftp_ = new PaginaFtp(Dados().Config(), erro, paginas_);
    s3_ = new PaginaS3(
        Dados().Destinos(), erro, [this](store::RowId linha) { return sessao_->TestarConexaoDestino(linha); },
        paginas_);
    for (QWidget *pagina :
         {static_cast<QWidget *>(email_), static_cast<QWidget *>(origem_), static_cast<QWidget *>(visualizar_),
          static_cast<QWidget *>(avancado_), static_cast<QWidget *>(ftp_), static_cast<QWidget *>(s3_)})
        paginas_->addWidget(pagina);
    paginas_->setCurrentIndex(PaginaOrigemTrabalhos);
    coluna->addWidget(paginas_, 1);
    setCentralWidget(central);
    // Usable down to 1024x768 screens and below the window's own 740x640.
    setMinimumSize(640, 480);

    escolha_ = std::make_unique<EscolhaTrabalho>(Dados().Trabalhos());
    connect(origem_->gradeTrabalhos, &Grade::EscolhaDoUsuario, this, [this] { escolha_->EscolhidoNaLista(); });
    reagendarAoGravar_ = Dados().Trabalhos().Listen([this](store::Table &, store::TableEvent e) {
        if (e == store::TableEvent::RowsChanged)
            AgendarAposGravar();
    });
    LigarComandos();
    aviso_ = std::make_unique<AvisoSituacao>(*sessao_, *bandeja_, *origem_->modeloTrabalhos);
}

void TfrmPrincipal::LigarComandos() {
    FaixaComandos &f = *faixa_;
    // A toggle's command follows its pressed state however it changes: a click, the keyboard, or a screen
    // reader's "toggle" action (which does not click).
    const auto ligar = [this](QAbstractButton *botao, void (TfrmPrincipal::*comando)()) {
        const auto executar = [this, comando] { Executar([this, comando] { (this->*comando)(); }); };
        if (botao->isCheckable())
            connect(botao, &QAbstractButton::toggled, this, executar);
        else
            connect(botao, &QAbstractButton::clicked, this, executar);
    };
    ligar(f.btnNovo, &TfrmPrincipal::btnNovoClick);
    ligar(f.btnEditarTrab, &TfrmPrincipal::btnEditarTrabClick);
    ligar(f.btnNovoWzrd, &TfrmPrincipal::btnNovoWzrdClick);
    ligar(f.btnIniciar, &TfrmPrincipal::btnIniciarClick);
    // "Cancelar" is the run's own toggle: a click asks, and the button shows the run's cancel request back.
    QAction &cancelar = visaoExecucao_->CancelarPrincipal();
    cancelar.setIcon(f.dxbrlrgbtn11->icon());
    f.dxbrlrgbtn11->setDefaultAction(&cancelar);
    f.dxbrlrgbtn11->setAccessibleName(cancelar.text());
    ligar(f.btnEditarAgend, &TfrmPrincipal::btnEditarAgendClick);
    ligar(f.dxbrbtn29, &TfrmPrincipal::dxbrbtn29Click);
    ligar(f.dxbrbtn30, &TfrmPrincipal::dxbrbtn30Click);
    ligar(f.btnEventos, &TfrmPrincipal::btnEventosClick);
    ligar(f.btnHistor, &TfrmPrincipal::btnHistorClick);
    ligar(f.btnRestaurar, &TfrmPrincipal::btnRestaurarClick);
    // Another job chosen while the page is shown: its backups.
    visualizarSegueTrabalho_ = Dados().Trabalhos().Listen([this](store::Table &, store::TableEvent e) {
        if (e == store::TableEvent::CurrentChanged && faixa_->btnRestaurar->isChecked())
            QTimer::singleShot(0, faixa_->btnRestaurar, [this] {
                if (faixa_->btnRestaurar->isChecked())
                    Executar([this] { btnRestaurarClick(); });
            });
    });
    ligar(f.BtnConfigEmail, &TfrmPrincipal::BtnConfigEmailClick);
    ligar(f.BtnFTP, &TfrmPrincipal::BtnFTPClick);
    ligar(f.BtnS3, &TfrmPrincipal::BtnS3Click);
    connect(f.abas, &QTabBar::currentChanged, this,
            [this](int aba) { Executar([this, aba] { RibbonTabChanged(aba); }); });

    PainelDetalhes &d = *origem_->detalhes;
    ligar(d.btn2, &TfrmPrincipal::btn2Click);
    ligar(d.cxButton1, &TfrmPrincipal::cxButton1Click);
    EditorEventos &e = *origem_->eventos;
    ligar(e.antes.escolher, &TfrmPrincipal::cxbtnbtn1Click);
    ligar(e.depois.escolher, &TfrmPrincipal::cxbtnbtn6Click);
    ligar(e.antes.testar, &TfrmPrincipal::btn1Click);
    ligar(e.depois.testar, &TfrmPrincipal::btn6Click);
    ListaArquivos &a = *origem_->arquivos;
    ligar(a.btn4, &TfrmPrincipal::btn4Click);
    ligar(a.btn5, &TfrmPrincipal::btn5Click);
    const auto ligarMenu = [this](QAction *acao, void (TfrmPrincipal::*comando)()) {
        connect(acao, &QAction::triggered, this,
                [this, comando] { Executar([this, comando] { (this->*comando)(); }); });
    };
    ligarMenu(a.Subpastas1, &TfrmPrincipal::Subpastas1Click);
    ligarMenu(a.Backupsomentedapastaespecificada1, &TfrmPrincipal::Backupsomentedapastaespecificada1Click);
    ligarMenu(a.Editarmscara1, &TfrmPrincipal::Editarmscara1Click);
    connect(&a, &ListaArquivos::MenuAbrindo, this, &TfrmPrincipal::acprtpmn1Popup);
    connect(a.grade, &Grade::ExclusaoSolicitada, this, [this] { Executar([this] { ExcluirArquivo(); }); });
    connect(origem_->gradeTrabalhos, &Grade::ExclusaoSolicitada, this,
            [this] { Executar([this] { ExcluirTrabalho(); }); });
    connect(email_->btnTestarEnvio, &QPushButton::clicked, this, [this] {
        Executar([this] {
            PostarConfig(); // the report goes out with the settings as they were typed
            comandosExecucao_->TestarEnvio().trigger();
        });
    });
    email_->DefinirEnvioDisponivel(true);
    // cbDrivesChange: the drive the user picks becomes the disc copy's drive (the start-up listing already
    // selected the first one).
    connect(avancado_, &PaginaAvancado::GravadorEscolhido, this, [this](const QString &gravador) {
        Executar([this, escolhido = gravador.toStdString()] { sessao_->SelecionarGravador(escolhido); });
    });

    // The ribbon's tab bar is one stop of the Tab key; F6 jumps between the ribbon and
    // the page, as in other desktop programs with a command bar.
    auto *alternarFaixa = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(alternarFaixa, &QShortcut::activated, this, [this] {
        if (faixa_->isAncestorOf(QApplication::focusWidget())) {
            const auto filhos = paginas_->currentWidget()->findChildren<QWidget *>();
            for (QWidget *w : filhos) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
                    w->setFocus(Qt::ShortcutFocusReason);
                    break;
                }
            }
        } else
            faixa_->abas->setFocus(Qt::ShortcutFocusReason);
    });
}

void TfrmPrincipal::Executar(const std::function<void()> &comando) {
    std::string erro;
    try {
        comando();
        return;
    } catch (const std::exception &e) {
        erro = e.what();
    } catch (...) {
        erro = "Erro desconhecido.";
    }
    RelatarErro(erro);
}

void TfrmPrincipal::RelatarErro(const std::string &erro) {
    // The program and its schedule go on: the error is told, in the log and to the person, and nothing else.
    try {
        Log().AdicionarLog("Erro: " + erro, 0);
    } catch (...) {
    }
    dialogos_->Erro(QString::fromStdString(erro));
}

} // namespace tarvo::app
