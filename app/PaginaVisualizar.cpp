/*
 * Shows the backups of one job as a searchable file tree and restores chosen files.
 * MostrarTrabalho starts a catalog read through session::LeituraCatalogo, and a timer polls it in
 * VerificarLeitura, which then fills the point list and the model. Choosing a point reloads the
 * model for that point, selecting one file lists its versions, and Restaurar or activating a
 * version builds restore requests that Executar hands to the session. Every slot runs through
 * Proteger, so a std::exception becomes a call to erro_.
 */
#include "app/PaginaVisualizar.h"

#include "restore/MomentoEntrada.h"
#include "session/RestauracaoEmSegundoPlano.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <map>

namespace tarvo::app {

namespace {

// Polling period of the read watcher: a finished read is noticed within about 25 ms.
constexpr int kIntervaloLeituraMs = 25;
// Item data of the "Todas as versões" entry; point entries carry their index in the catalog's
// Pontos, which is never negative.
constexpr int kTodasAsVersoes = -1;

// Makes a label that passes focus to campo and gives campo the same text as its accessible name.
QLabel *Rotulo(const QString &texto, QWidget *campo, QWidget *pai) {
    auto *rotulo = new QLabel(texto, pai);
    rotulo->setBuddy(campo);
    campo->setAccessibleName(texto);
    return rotulo;
}

} // namespace

PaginaVisualizar::PaginaVisualizar(session::Sessao &sessao, Dialogos &dialogos, Vinculo::Relator erro, QWidget *parent)
    : QWidget(parent), sessao_(sessao), dialogos_(dialogos), erro_(std::move(erro)) {
    setAccessibleName(QStringLiteral("Visualizar"));
    auto *coluna = new QVBoxLayout(this);

    auto *cabecalho = new QHBoxLayout;
    titulo = new QLabel(QStringLiteral("Backups do trabalho"), this);
    QFont negrito = titulo->font();
    negrito.setBold(true);
    titulo->setFont(negrito);
    trabalhoMostrado = new QLabel(this);
    trabalhoMostrado->setAccessibleName(QStringLiteral("Trabalho"));
    cbComoEstava = new QComboBox(this);
    cbComoEstava->setMinimumContentsLength(24);
    cabecalho->addWidget(titulo);
    cabecalho->addWidget(trabalhoMostrado, 1);
    cabecalho->addWidget(Rotulo(QStringLiteral("Como estava em:"), cbComoEstava, this));
    cabecalho->addWidget(cbComoEstava);
    coluna->addLayout(cabecalho);

    auto *busca = new QHBoxLayout;
    edProcurar = new QLineEdit(this);
    edProcurar->setClearButtonEnabled(true);
    busca->addWidget(Rotulo(QStringLiteral("Procurar:"), edProcurar, this));
    busca->addWidget(edProcurar, 1);
    lendo = new QLabel(QStringLiteral("Lendo os backups…"), this);
    lendo->hide();
    busca->addWidget(lendo);
    coluna->addLayout(busca);

    modelo = new ModeloCatalogo(this);
    filtro = new QSortFilterProxyModel(this);
    filtro->setSourceModel(modelo);
    // A folder stays visible when any row below it matches, so a match deep in the tree keeps its
    // parent folders.
    filtro->setRecursiveFilteringEnabled(true);
    filtro->setFilterCaseSensitivity(Qt::CaseInsensitive);
    filtro->setFilterKeyColumn(ModeloCatalogo::ColunaNome);
    arvore = new QTreeView(this);
    arvore->setAccessibleName(QStringLiteral("Arquivos dos backups"));
    arvore->setModel(filtro);
    arvore->setSelectionMode(QAbstractItemView::ExtendedSelection);
    arvore->setSelectionBehavior(QAbstractItemView::SelectRows);
    arvore->setUniformRowHeights(true);
    arvore->header()->setSectionResizeMode(ModeloCatalogo::ColunaNome, QHeaderView::Stretch);
    arvore->header()->setStretchLastSection(false);
    coluna->addWidget(arvore, 3);

    versoes = new QTreeWidget(this);
    versoes->setRootIsDecorated(false);
    versoes->setHeaderLabels({QStringLiteral("Data do backup"), QStringLiteral("Tamanho"),
                              QStringLiteral("Modificado em"), QStringLiteral("Arquivo")});
    versoes->header()->setStretchLastSection(true);
    coluna->addWidget(Rotulo(QStringLiteral("Versões"), versoes, this));
    coluna->addWidget(versoes, 1);

    auto *destino = new QFormLayout;
    auto *linhaPara = new QHBoxLayout;
    edRestaurarEm = new QLineEdit(this);
    edRestaurarEm->setPlaceholderText(QStringLiteral("(local de origem)"));
    btnPasta = new QToolButton(this);
    btnPasta->setText(QStringLiteral("..."));
    btnPasta->setAccessibleName(QStringLiteral("Escolher a pasta de destino"));
    btnPasta->setToolTip(btnPasta->accessibleName());
    linhaPara->addWidget(edRestaurarEm, 1);
    linhaPara->addWidget(btnPasta);
    destino->addRow(Rotulo(QStringLiteral("Restaurar em:"), edRestaurarEm, this), linhaPara);
    cbSeExistir = new QComboBox(this);
    cbSeExistir->addItem(QStringLiteral("Não substituir"), int(restore::SeExistir::Manter));
    cbSeExistir->addItem(QStringLiteral("Substituir"), int(restore::SeExistir::Substituir));
    cbSeExistir->addItem(QStringLiteral("Manter os dois"), int(restore::SeExistir::Ambos));
    destino->addRow(Rotulo(QStringLiteral("Se o arquivo já existir:"), cbSeExistir, this), cbSeExistir);
    coluna->addLayout(destino);
    btnRestaurar = new QPushButton(QStringLiteral("Restaurar"), this);
    btnRestaurar->setAccessibleName(btnRestaurar->text());
    btnRestaurar->setEnabled(false);
    auto *linhaBotao = new QHBoxLayout;
    linhaBotao->addStretch();
    linhaBotao->addWidget(btnRestaurar);
    coluna->addLayout(linhaBotao);

    vigia_.setInterval(kIntervaloLeituraMs);
    connect(&vigia_, &QTimer::timeout, this, [this] { Proteger([this] { VerificarLeitura(); }); });
    // Fills of the combo run under a QSignalBlocker, so only the user's choice reaches
    // PontoEscolhido.
    connect(cbComoEstava, &QComboBox::currentIndexChanged, this, [this] { Proteger([this] { PontoEscolhido(); }); });
    connect(edProcurar, &QLineEdit::textChanged, filtro, &QSortFilterProxyModel::setFilterFixedString);
    connect(arvore->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Proteger([this] { MostrarVersoes(); }); });
    // The item's top-level index counts from the newest version, matching the order MostrarVersoes
    // lists them in.
    connect(versoes, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        Proteger([this, item] { RestaurarVersao(versoes->indexOfTopLevelItem(item)); });
    });
    connect(btnPasta, &QToolButton::clicked, this, [this] { Proteger([this] { EscolherPasta(); }); });
    connect(btnRestaurar, &QPushButton::clicked, this, [this] { Proteger([this] { Restaurar(); }); });
}

PaginaVisualizar::~PaginaVisualizar() = default; // waits for the reads still under way

// Only std::exception is caught and reported; any other exception type still leaves the slot.
void PaginaVisualizar::Proteger(const std::function<void()> &passo) {
    try {
        passo();
    } catch (const std::exception &e) {
        erro_(QString::fromStdString(e.what()));
    }
}

void PaginaVisualizar::MostrarTrabalho(std::optional<int32_t> idTrabalho, const QString &descricao, bool sempre) {
    // Skips the reset for the same job while a read is under way or a catalog is loaded, unless
    // sempre forces it; the same job with neither is read again.
    if (!sempre && idTrabalho == trabalho_ && (leitura_ || modelo->Catalogo()))
        return;
    trabalho_ = idTrabalho;
    trabalhoMostrado->setText(descricao);
    if (leitura_)
        abandonadas_.push_back(std::move(leitura_)); // ends by itself; dropped once it has
    // Empties the tree and drops the point filter before the new read, so nothing of the previous
    // job stays visible.
    modelo->Definir(nullptr, std::nullopt);
    versoes->clear();
    {
        const QSignalBlocker bloqueio(cbComoEstava);
        cbComoEstava->clear();
        // The combo starts with only "Todas as versões"; point entries are added when the read
        // ends.
        cbComoEstava->addItem(QStringLiteral("Todas as versões"), kTodasAsVersoes);
    }
    btnRestaurar->setEnabled(false);
    // The job's off-site targets are listed by the read, on its own thread: the window never waits on the network.
    std::optional<std::function<restore::Catalogo()>> leitor;
    if (idTrabalho)
        leitor = sessao_.LeitorCatalogoDoTrabalho(*idTrabalho);
    // With no job, or no reader for it, the page stays empty and no read starts.
    if (!leitor) {
        lendo->hide();
        return;
    }
    leitura_ = std::make_unique<session::LeituraCatalogo>(std::move(*leitor));
    lendo->show();
    // The timer keeps running until the current read and every abandoned one have finished.
    vigia_.start();
}

void PaginaVisualizar::VerificarLeitura() {
    // Finished abandoned reads are dropped here, which is why the timer keeps running for them.
    std::erase_if(abandonadas_, [](const auto &l) { return l->Pronta(); });
    if (leitura_ && leitura_->Pronta()) {
        // Moving the read out leaves leitura_ empty, so the stop check below treats it as done.
        std::unique_ptr<session::LeituraCatalogo> leitura = std::move(leitura_);
        lendo->hide();
        std::shared_ptr<const restore::Catalogo> catalogo = leitura->Resultado();
        // Problems met while reading the catalog go to the session log.
        session::RegistrarProblemasCatalogo(sessao_.Log(), *catalogo);
        {
            const QSignalBlocker bloqueio(cbComoEstava);
            const std::vector<restore::PontoBackup> &pontos = catalogo->Pontos();
            // Adds the points newest first, counting the unsigned i down without wrapping: with 3
            // points the entries carry 2, 1 and 0, and with none the loop does not run. A point
            // whose onde is not empty gets " (S3)".
            for (size_t i = pontos.size(); i-- > 0;)
                cbComoEstava->addItem(TextoCarimbo(pontos[i].carimbo) +
                                          (pontos[i].onde.empty() ? QString() : QStringLiteral(" (S3)")),
                                      static_cast<int>(i));
        }
        modelo->Definir(std::move(catalogo), std::nullopt);
        AbrirPastasUnicas();
        // The button stays off while a restore started earlier is still running.
        btnRestaurar->setEnabled(!restaurando_);
        emit CatalogoPronto();
    }
    if (!leitura_ && abandonadas_.empty())
        vigia_.stop();
}

void PaginaVisualizar::PontoEscolhido() {
    const int ponto = cbComoEstava->currentData().toInt();
    versoes->clear();
    // Keeps the same catalog and only changes the point: kTodasAsVersoes gives no point, and any
    // other entry gives its index.
    modelo->Definir(modelo->Catalogo(),
                    ponto == kTodasAsVersoes ? std::nullopt : std::optional<uint32_t>(static_cast<uint32_t>(ponto)));
    AbrirPastasUnicas();
}

// The folders on the way down to the first one that holds more than one thing are opened ("home/ana/Documentos").
void PaginaVisualizar::AbrirPastasUnicas() {
    QModelIndex pasta;
    // Walks the filtered rows, so a search whose matches form one chain opens that chain too; it
    // stops at an empty level or at one with two or more rows.
    while (filtro->rowCount(pasta) == 1) {
        pasta = filtro->index(0, 0, pasta);
        arvore->expand(pasta);
    }
}

QModelIndex PaginaVisualizar::SelecionadoUnico() const {
    const QModelIndexList linhas = arvore->selectionModel()->selectedRows(ModeloCatalogo::ColunaNome);
    // Only a one-row selection counts, and none or several give an invalid index; the proxy index
    // is mapped back to the model's own.
    return linhas.size() == 1 ? filtro->mapToSource(linhas.front()) : QModelIndex();
}

void PaginaVisualizar::MostrarVersoes() {
    versoes->clear();
    const QModelIndex indice = SelecionadoUnico();
    const std::shared_ptr<const restore::Catalogo> &catalogo = modelo->Catalogo();
    // Folders have no versions, so only a single selected file fills the list.
    if (!indice.isValid() || !catalogo || modelo->Pasta(indice))
        return;
    const auto it = catalogo->Caminhos().find(modelo->Caminho(indice));
    if (it == catalogo->Caminhos().end())
        return;
    // Newest first: row 0 is the last entry of the path's version list, which RestaurarVersao
    // relies on.
    for (auto v = it->second.rbegin(); v != it->second.rend(); ++v) {
        // The Arquivo column shows the name after the last slash, or the whole name if there is
        // none; the full path goes in the tooltip.
        const size_t barra = v->arquivo.find_last_of('/');
        auto *item = new QTreeWidgetItem(
            versoes,
            QStringList{
                TextoCarimbo(catalogo->Pontos()[v->PrimeiroPonto()].carimbo), TextoTamanho(v->entrada.uncompressedSize),
                TextoDataHora(restore::MomentoEntrada(v->entrada)),
                QString::fromStdString(barra == std::string::npos ? v->arquivo : v->arquivo.substr(barra + 1))});
        item->setToolTip(3, QString::fromStdString(v->arquivo));
    }
}

std::optional<restore::PedidoRestauracao> PaginaVisualizar::PedidoBase() {
    restore::PedidoRestauracao pedido;
    // An empty field leaves para unset, which the placeholder shows as the original place.
    const QString para = edRestaurarEm->text().trimmed();
    if (!para.isEmpty()) {
        const std::filesystem::path caminho(para.toStdString());
        // A relative path is refused with a warning, and no request is made.
        if (!caminho.is_absolute()) {
            dialogos_.Avisar(QStringLiteral("Escolha uma pasta de destino com o caminho completo."));
            return std::nullopt;
        }
        pedido.para = caminho;
    }
    // The combo's item data holds the SeExistir value set when it was filled.
    pedido.seExistir = static_cast<restore::SeExistir>(cbSeExistir->currentData().toInt());
    pedido.agora = sessao_.Relogio().Now();
    return pedido;
}

void PaginaVisualizar::Restaurar() {
    const std::shared_ptr<const restore::Catalogo> catalogo = modelo->Catalogo();
    const QModelIndexList linhas = arvore->selectionModel()->selectedRows(ModeloCatalogo::ColunaNome);
    // Nothing is requested without both a loaded catalog and at least one selected row.
    if (!catalogo || linhas.isEmpty()) {
        dialogos_.Avisar(QStringLiteral("Escolha na lista os arquivos a restaurar."));
        return;
    }
    std::optional<restore::PedidoRestauracao> base = PedidoBase();
    if (!base)
        return;
    std::vector<restore::PedidoRestauracao> pedidos;
    // With a point chosen, one request carries every selected path as it is, folders included.
    if (const std::optional<uint32_t> ponto = modelo->Ponto()) {
        base->ponto = *ponto;
        for (const QModelIndex &linha : linhas)
            base->caminhos.push_back(modelo->Caminho(filtro->mapToSource(linha)));
        pedidos.push_back(*base);
    } else {
        // Every version: each file from the newest point that holds it (a deleted file's last version).
        std::map<uint32_t, std::vector<std::string>> porPonto;
        for (const QModelIndex &linha : linhas) {
            for (const std::string &caminho : modelo->ArquivosSob(filtro->mapToSource(linha))) {
                const auto it = catalogo->Caminhos().find(caminho);
                if (it != catalogo->Caminhos().end() && !it->second.empty())
                    porPonto[it->second.back().UltimoPonto()].push_back(caminho);
            }
        }
        // The map yields the requests in ascending point order.
        for (auto &[ponto, caminhos] : porPonto) {
            restore::PedidoRestauracao pedido = *base;
            pedido.ponto = ponto;
            pedido.caminhos = std::move(caminhos);
            pedidos.push_back(std::move(pedido));
        }
    }
    Executar(std::move(pedidos));
}

void PaginaVisualizar::RestaurarVersao(int linha) {
    const std::shared_ptr<const restore::Catalogo> catalogo = modelo->Catalogo();
    const QModelIndex indice = SelecionadoUnico();
    if (!catalogo || !indice.isValid() || linha < 0)
        return;
    const auto it = catalogo->Caminhos().find(modelo->Caminho(indice));
    // A row past the end of the path's versions is ignored.
    if (it == catalogo->Caminhos().end() || linha >= static_cast<int>(it->second.size()))
        return;
    // Turns the newest-first row back into a list index: with 3 versions, row 0 picks index 2 and
    // row 2 picks index 0.
    const restore::VersaoArquivo &versao = it->second[it->second.size() - 1 - static_cast<size_t>(linha)];
    std::optional<restore::PedidoRestauracao> pedido = PedidoBase();
    if (!pedido)
        return;
    // The version is restored from its first point.
    pedido->ponto = versao.PrimeiroPonto();
    pedido->caminhos = {it->first};
    Executar({std::move(*pedido)});
}

void PaginaVisualizar::Executar(std::vector<restore::PedidoRestauracao> pedidos) {
    // The catalog stays alive while the workers read it, whatever the page shows meanwhile.
    const std::shared_ptr<const restore::Catalogo> catalogo = modelo->Catalogo();
    // While the restore runs, the button and the version list are off, and restaurando_ keeps
    // VerificarLeitura from turning the button back on.
    restaurando_ = true;
    btnRestaurar->setEnabled(false);
    versoes->setEnabled(false);
    std::optional<restore::TotaisRestauracao> totais;
    try {
        // A catalog is assumed here; both callers return early without one.
        totais = sessao_.RestaurarEmSegundoPlano(*catalogo, std::move(pedidos));
    } catch (...) {
        restaurando_ = false;
        // The button comes back only if a catalog is loaded now.
        btnRestaurar->setEnabled(modelo->Catalogo() != nullptr);
        versoes->setEnabled(true);
        throw;
    }
    restaurando_ = false;
    btnRestaurar->setEnabled(modelo->Catalogo() != nullptr);
    versoes->setEnabled(true);
    // Without totals there are no log lines and no message, but RestauracaoTerminada is still
    // emitted.
    if (totais) {
        QStringList texto;
        for (const std::string &linha : session::LinhasTotaisRestauracao(*totais)) {
            // Each totals line is written to the session log and also collected for the message.
            sessao_.Log().AdicionarLog(linha, 0);
            texto << QString::fromStdString(linha);
        }
        dialogos_.Avisar(texto.join(QLatin1Char('\n')));
    }
    emit RestauracaoTerminada();
}

void PaginaVisualizar::EscolherPasta() {
    // An empty result leaves the field as it was.
    if (const std::optional<QString> pasta = dialogos_.EscolherPasta())
        edRestaurarEm->setText(*pasta);
}

} // namespace tarvo::app
