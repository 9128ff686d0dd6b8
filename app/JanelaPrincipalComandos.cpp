// The main window's commands: the ribbon, the job details, the schedule and events editors, the file-entry
// list with its context menu, and the settings pages' posting steps.
#include "app/JanelaPrincipal.h"
#include "app/LeituraHistorico.h"
#include "app/TextosJanela.h"
#include "schedule/CombinarDataHora.h"
#include "store/ValoresCampos.h"

#include <filesystem>

namespace tarvo::app {
namespace {

// The destination dialog of EscolherDestino: a save dialog for a ZIP file whose chosen name's extension is
// replaced by ".zip"; nullopt when it is cancelled.
std::optional<std::string> PerguntarDestino(Dialogos &dialogos) {
    std::optional<QString> escolhido = dialogos.SalvarArquivo(
        {QString::fromUtf8(kFiltroDestino), QStringLiteral("zip"), false, /*confirmarSobrescrever=*/true});
    if (!escolhido)
        return std::nullopt;
    std::filesystem::path caminho(escolhido->toStdString());
    caminho.replace_extension(".zip");
    return caminho.string();
}

void EditarSeNecessario(store::Table &t) {
    if (!t.Editing())
        t.Edit();
}

} // namespace

bool TfrmPrincipal::GravarCamposPendentes() {
    return origem_->detalhes->GravarPendentes() && origem_->agenda->GravarPendentes() &&
           origem_->eventos->GravarPendentes() && email_->GravarPendentes() && ftp_->GravarPendentes() &&
           s3_->GravarPendentes();
}

void TfrmPrincipal::btnNovoClick() {
    if (!GravarCamposPendentes())
        return;
    Dados().NovoTrabalho([this] { return PerguntarDestino(*dialogos_); });
}

void TfrmPrincipal::AlternarPainel(QToolButton *botao) {
    // A toggle released here runs its own command, which comes back here: it then only hides its panel, so
    // that it does not release the toggle that is being pressed.
    if (!alternando_) {
        alternando_ = true;
        try {
            for (QToolButton *b : {faixa_->btnEditarTrab, faixa_->btnEditarAgend, faixa_->btnEventos, faixa_->btnHistor,
                                   faixa_->btnRestaurar}) {
                if (b != botao && b->isChecked())
                    b->click(); // releases it and runs its own command
            }
        } catch (...) {
            alternando_ = false;
            throw;
        }
        alternando_ = false;
        paginas_->setCurrentIndex(PaginaOrigemTrabalhos);
    }
    QWidget *painel = botao == faixa_->btnEditarTrab    ? static_cast<QWidget *>(origem_->detalhes)
                      : botao == faixa_->btnEditarAgend ? static_cast<QWidget *>(origem_->agenda)
                                                        : static_cast<QWidget *>(origem_->eventos);
    painel->setVisible(botao->isChecked());
}

void TfrmPrincipal::btnEditarTrabClick() {
    AlternarPainel(faixa_->btnEditarTrab);
    if (faixa_->btnEditarTrab->isChecked()) {
        origem_->detalhes->cxdbtxtdt1->setFocus(Qt::OtherFocusReason);
        origem_->detalhes->cxdbtxtdt1->selectAll();
    }
}

void TfrmPrincipal::btnNovoWzrdClick() {
    GravarCamposPendentes();
    AbrirAssistente();
}

void TfrmPrincipal::btnIniciarClick() {
    GravarCamposPendentes();
    escolha_->Reposicionar([this] { comandosExecucao_->Iniciar().trigger(); });
}

void TfrmPrincipal::dxbrlrgbtn11Click() {
    visaoExecucao_->CancelarPrincipal().trigger();
}

void TfrmPrincipal::btnEditarAgendClick() {
    AlternarPainel(faixa_->btnEditarAgend);
    const bool aberto = faixa_->btnEditarAgend->isChecked();
    faixa_->dxbrbtn29->setEnabled(aberto);
    faixa_->dxbrbtn30->setEnabled(aberto);
    origem_->arquivos->setVisible(!origem_->agenda->isVisibleTo(origem_));
    origem_->arquivos->MostrarBotoes(!origem_->agenda->isVisibleTo(origem_));
    if (!aberto) {
        // A typed interval or count still in its field joins the pending edit that the reschedule posts.
        origem_->agenda->GravarPendentes();
        escolha_->Reposicionar(reagendar_);
    }
}

void TfrmPrincipal::dxbrbtn29Click() {
    if (!origem_->agenda->GravarPendentes())
        return;
    platform::TDateTime inicio = 0;
    try {
        inicio = schedule::CombinarDataHora(origem_->agenda->HoraEscolhida().toStdString(),
                                            origem_->agenda->DataEscolhida());
    } catch (const store::ConversionError &e) {
        dialogos_->Erro(QString::fromStdString(e.what())); // nothing is stored
        return;
    }
    store::Table &trabalhos = Dados().Trabalhos();
    // Stored and scheduled at once; the log and the status bar say what the schedule now holds for the job
    // (a start already past moves on to its next time).
    escolha_->Reposicionar([&] {
        sessao_->Agenda().GravarProximoBackup(inicio);
        sessao_->ReagendarTrabalhos();
    });
    Log().AdicionarLog("Agendamento salvo: \"" + trabalhos.AsString("Descricao") + "\", próximo backup em " +
                           schedule::TextoDataHora(trabalhos.AsDateTime("DataProxBak")) + ".",
                       0);
}

void TfrmPrincipal::dxbrbtn30Click() {
    store::Table &trabalhos = Dados().Trabalhos();
    if (trabalhos.Editing())
        trabalhos.Cancel();
    else
        origem_->agenda->update();
}

void TfrmPrincipal::btnEventosClick() {
    AlternarPainel(faixa_->btnEventos);
    const bool eventosOcultos = !origem_->eventos->isVisibleTo(origem_);
    origem_->arquivos->setVisible(eventosOcultos);
    origem_->arquivos->MostrarBotoes(eventosOcultos);
}

void TfrmPrincipal::btnHistorClick() {
    // The page is not switched and no other toggle is released.
    const bool mostrar = faixa_->btnHistor->isChecked();
    // Earlier runs too, from the log's history (this program's lines since its start are part of it), newest
    // at the end.
    if (mostrar) {
        const std::string historico = LerHistorico(configuracao_.pastaPrograma / "TarvoBackup.log");
        if (!historico.empty()) {
            logView_->setPlainText(QString::fromStdString(historico));
            logView_->moveCursor(QTextCursor::End);
        }
    }
    origem_->log->setVisible(mostrar);
    origem_->arquivos->MostrarBotoes(!mostrar);
}

void TfrmPrincipal::PostarConfig() {
    email_->GravarPendentes();
    ftp_->GravarPendentes();
    store::Table &config = Dados().Config();
    if (config.Editing())
        config.Post();
}

void TfrmPrincipal::BtnConfigEmailClick() {
    paginas_->setCurrentIndex(PaginaEmailConfig);
    email_->SeguirCaixa();
    PostarConfig();
}

void TfrmPrincipal::BtnFTPClick() {
    paginas_->setCurrentIndex(PaginaFtpConfig);
    ftp_->SeguirCaixa();
    PostarConfig();
}

void TfrmPrincipal::BtnS3Click() {
    paginas_->setCurrentIndex(PaginaS3Config);
    s3_->SeguirCaixa();
    s3_->GravarPendentes();
    store::Table &destinos = Dados().Destinos();
    if (destinos.Editing())
        destinos.Post();
}

void TfrmPrincipal::RibbonTabChanged(int aba) {
    if (aba == FaixaComandos::AbaBackup) {
        if (faixa_->btnRestaurar->isChecked())
            faixa_->btnRestaurar->setChecked(false); // its command shows page "Origem"
        paginas_->setCurrentIndex(PaginaOrigemTrabalhos);
    }
}

void TfrmPrincipal::btnRestaurarClick() {
    if (!faixa_->btnRestaurar->isChecked()) {
        if (paginas_->currentIndex() == PaginaVisualizarBackups)
            paginas_->setCurrentIndex(PaginaOrigemTrabalhos);
        return;
    }
    if (!alternando_) {
        // The editors of page "Origem" close first ("Histórico" stays: it is not a page of its own).
        alternando_ = true;
        try {
            for (QToolButton *b : {faixa_->btnEditarTrab, faixa_->btnEditarAgend, faixa_->btnEventos})
                if (b->isChecked())
                    b->click();
        } catch (...) {
            alternando_ = false;
            throw;
        }
        alternando_ = false;
    }
    store::Table &trabalhos = Dados().Trabalhos();
    std::optional<int32_t> id;
    QString descricao;
    if (trabalhos.Active() && !trabalhos.IsEmpty()) {
        id = trabalhos.AsInteger("IDTrabalho");
        descricao = QString::fromStdString(trabalhos.AsString("Descricao"));
    }
    visualizar_->MostrarTrabalho(id, descricao);
    paginas_->setCurrentIndex(PaginaVisualizarBackups);
}

void TfrmPrincipal::btn2Click() {
    if (!Dados().Trabalhos().HasRow())
        return;
    Dados().EscolherDestino(PerguntarDestino(*dialogos_)); // stays pending: no post
}

void TfrmPrincipal::cxButton1Click() {
    if (!Dados().Trabalhos().HasRow())
        return;
    origem_->detalhes->GravarPendentes();
    Dados().ManterTodosArquivos(); // no post
}

void TfrmPrincipal::EscolherPrograma(const std::string &campo) {
    store::Table &trabalhos = Dados().Trabalhos();
    if (!trabalhos.HasRow())
        return;
    // Linux programs and scripts carry no fixed extension: the chosen name is stored as chosen.
    std::optional<QStringList> escolhidos =
        dialogos_->AbrirArquivos({QString::fromUtf8(kFiltroProgramas), QString(), false, false});
    if (!escolhidos || escolhidos->isEmpty())
        return;
    origem_->eventos->GravarPendentes();
    EditarSeNecessario(trabalhos);
    trabalhos.SetString(campo, escolhidos->first().toStdString());
    trabalhos.Post();
}

void TfrmPrincipal::cxbtnbtn1Click() {
    EscolherPrograma("BeforeEvent_ExeFile");
}

void TfrmPrincipal::cxbtnbtn6Click() {
    EscolherPrograma("AfterEvent_ExeFile");
}

void TfrmPrincipal::btn1Click() {
    origem_->eventos->GravarPendentes();
    comandosExecucao_->TestarAntes().trigger();
}

void TfrmPrincipal::btn6Click() {
    origem_->eventos->GravarPendentes();
    comandosExecucao_->TestarDepois().trigger();
}

void TfrmPrincipal::btn4Click() {
    if (Dados().Trabalhos().IsEmpty()) {
        dialogos_->Avisar(QString::fromUtf8(kSemTrabalho));
        return;
    }
    std::optional<QStringList> escolhidos =
        dialogos_->AbrirArquivos({QString::fromUtf8(kFiltroTodos), QString(), true, false});
    if (!escolhidos)
        return;
    for (const QString &arquivo : *escolhidos)
        Dados().AdicionarEntrada(arquivo.toStdString(), false, false, false);
}

void TfrmPrincipal::btn5Click() {
    if (Dados().Trabalhos().IsEmpty()) {
        dialogos_->Avisar(QString::fromUtf8(kSemTrabalho));
        return;
    }
    std::optional<QString> pasta = dialogos_->EscolherPasta();
    if (!pasta)
        return;
    Dados().AdicionarPasta(pasta->toStdString());
}

void TfrmPrincipal::DefinirSubpastas(bool subpastas) {
    store::Table &arquivos = Dados().Arquivos();
    if (arquivos.IsEmpty())
        return;
    arquivos.Edit();
    arquivos.SetBoolean("SubPastas", subpastas);
    arquivos.Post();
}

void TfrmPrincipal::Subpastas1Click() {
    DefinirSubpastas(true);
}

void TfrmPrincipal::Backupsomentedapastaespecificada1Click() {
    DefinirSubpastas(false);
}

void TfrmPrincipal::Editarmscara1Click() {
    store::Table &arquivos = Dados().Arquivos();
    if (arquivos.IsEmpty())
        return;
    const QString atual = QString::fromStdString(arquivos.AsString("Mascara"));
    QString resposta =
        dialogos_->PedirTexto(QString::fromUtf8(kLegendaMascara), QString::fromUtf8(kPromptMascara), atual)
            .value_or(atual);
    if (resposta.isEmpty())
        resposta = QString::fromUtf8(store::kMascaraTodos);
    arquivos.Edit();
    arquivos.SetString("Mascara", resposta.toStdString());
    arquivos.Post();
}

void TfrmPrincipal::acprtpmn1Popup() {
    const store::Table &arquivos = Dados().Arquivos();
    const bool pasta = !arquivos.IsEmpty() && arquivos.AsBoolean("isPasta");
    ListaArquivos &lista = *origem_->arquivos;
    for (QAction *acao : {lista.Subpastas1, lista.Backupsomentedapastaespecificada1, lista.Editarmscara1})
        acao->setEnabled(pasta);
}

void TfrmPrincipal::ExcluirTrabalho() {
    store::Table &trabalhos = Dados().Trabalhos();
    if (trabalhos.IsEmpty() || !dialogos_->Confirmar(QString::fromUtf8(kConfirmaExclusao)))
        return;
    trabalhos.Delete(); // the job row only
}

void TfrmPrincipal::ExcluirArquivo() {
    store::Table &arquivos = Dados().Arquivos();
    if (arquivos.IsEmpty() || !dialogos_->Confirmar(QString::fromUtf8(kConfirmaExclusao)))
        return;
    arquivos.Delete();
}

} // namespace tarvo::app
