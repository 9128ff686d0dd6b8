/*
 * Formats dates, sizes and backup stamps for page "Visualizar" and builds its tree model. Definir
 * flattens the catalog's paths into nos_, where each node keeps its parent's position, its own row
 * under that parent and its children's positions. index() stores a node's position as the index's
 * internal id, so parent(), data() and the helpers reach the node directly. Node 0 is the root and
 * stands for the invalid index. File nodes point at catalog versions, and the model keeps the
 * shared catalog alongside those pointers.
 */
#include "app/ModeloCatalogo.h"

#include "restore/MomentoEntrada.h"
#include "restore/NomeSeguro.h"

#include <QLocale>
#include <cstdio>
#include <unordered_map>

namespace tarvo::app {

// Each field is zero-padded to a fixed width (two digits, four for the year), so a value always
// fills its place.
QString TextoDataHora(platform::TDateTime momento) {
    const platform::DateParts p = platform::DecodeDateTime(momento);
    char texto[48];
    std::snprintf(texto, sizeof texto, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return QString::fromLatin1(texto);
}

// Uses SI units (powers of 1000) with one decimal and the Brazilian locale's decimal comma, so
// 1500 bytes gives "1,5 kB".
QString TextoTamanho(uint64_t bytes) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil)
        .formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

// The 14-character stamp is cut at 0–3 (year), 4–5 (month), 6–7 (day), 8–9, 10–11 and 12–13 (time)
// and rearranged day first; a stamp of any other length is shown unchanged.
QString TextoCarimbo(const std::string &c) {
    if (c.size() != 14)
        return QString::fromStdString(c);
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(QString::fromStdString(c.substr(6, 2)), QString::fromStdString(c.substr(4, 2)),
             QString::fromStdString(c.substr(0, 4)), QString::fromStdString(c.substr(8, 2)),
             QString::fromStdString(c.substr(10, 2)), QString::fromStdString(c.substr(12, 2)));
}

// The root is a folder, so Pasta() on the invalid index is true and ArquivosSob() on it collects
// every file.
ModeloCatalogo::ModeloCatalogo(QObject *parent) : QAbstractItemModel(parent) {
    nos_.emplace_back();
    nos_[0].pasta = true;
}

namespace {

// Splits on '/' and drops empty parts, so "/a//b/" gives {"a", "b"}.
std::vector<std::string> Partes(const std::string &caminho) {
    std::vector<std::string> partes;
    size_t inicio = 0;
    while (inicio <= caminho.size()) {
        const size_t fim = caminho.find('/', inicio);
        const std::string parte = caminho.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        if (!parte.empty())
            partes.push_back(parte);
        if (fim == std::string::npos)
            break;
        inicio = fim + 1;
    }
    return partes;
}

} // namespace

void ModeloCatalogo::Definir(std::shared_ptr<const restore::Catalogo> catalogo, std::optional<uint32_t> ponto) {
    // A reset is announced because every node position changes.
    beginResetModel();
    catalogo_ = std::move(catalogo);
    ponto_ = ponto;
    nos_.assign(1, No{});
    nos_[0].pasta = true;
    if (catalogo_) {
        std::unordered_map<std::string, int> pastas; // folder path (as restored) -> its node
        // Walks the first `quantas` parts, making each missing folder under the previous one, and
        // returns the last folder's node (the root when `quantas` is 0). For {"a","b","c.txt"} and
        // 2, this ensures "a" under the root and "a/b" under "a", then returns the node of "a/b".
        const auto pastaDe = [&](const std::vector<std::string> &partes, size_t quantas) {
            int no = 0;
            std::string caminho;
            for (size_t i = 0; i < quantas; ++i) {
                caminho += (i ? "/" : "") + partes[i];
                auto [it, nova] = pastas.emplace(caminho, 0);
                if (nova) {
                    No n;
                    n.nome = QString::fromStdString(partes[i]);
                    n.caminho = caminho;
                    n.pai = no;
                    n.pasta = true;
                    // The row is the sibling count before the push, which is the place the new
                    // child takes.
                    n.linha = static_cast<int>(nos_[static_cast<size_t>(no)].filhos.size());
                    nos_.push_back(std::move(n));
                    // The map entry was made with 0 and gets the node's real position only after
                    // the push.
                    it->second = static_cast<int>(nos_.size() - 1);
                    nos_[static_cast<size_t>(no)].filhos.push_back(it->second);
                }
                no = it->second;
            }
            return no;
        };
        for (const auto &[caminho, versoes] : catalogo_->Caminhos()) {
            // With a point, the path's version at that point is used, and a path that point lacks
            // is skipped; without a point, the last of its versions is used.
            const restore::VersaoArquivo *versao =
                ponto ? catalogo_->VersaoNoPonto(caminho, *ponto) : (versoes.empty() ? nullptr : &versoes.back());
            if (!versao)
                continue;
            const std::vector<std::string> partes = Partes(restore::NomeOriginal(caminho));
            if (partes.empty())
                continue;
            // A folder entry only makes sure its node exists; pastaDe reuses nodes, so a folder
            // listed before or after its files still gets one node.
            if (versao->entrada.IsFolder()) {
                pastaDe(partes, partes.size());
                continue;
            }
            // The file's parent folder is built from every part but the last.
            const int pai = pastaDe(partes, partes.size() - 1);
            No n;
            n.nome = QString::fromStdString(partes.back());
            n.caminho = caminho;
            n.pai = pai;
            n.versao = versao;
            // The count covers all versions of the path, even when the tree shows one point.
            n.versoes = static_cast<int>(versoes.size());
            n.linha = static_cast<int>(nos_[static_cast<size_t>(pai)].filhos.size());
            nos_.push_back(std::move(n));
            nos_[static_cast<size_t>(pai)].filhos.push_back(static_cast<int>(nos_.size() - 1));
        }
    }
    endResetModel();
}

// The internal id is the node's position in nos_; the invalid index means the root.
int ModeloCatalogo::NoDe(const QModelIndex &indice) const {
    return indice.isValid() ? static_cast<int>(indice.internalId()) : 0;
}

std::string ModeloCatalogo::Caminho(const QModelIndex &indice) const {
    return nos_[static_cast<size_t>(NoDe(indice))].caminho;
}

bool ModeloCatalogo::Pasta(const QModelIndex &indice) const {
    return nos_[static_cast<size_t>(NoDe(indice))].pasta;
}

// Depth-first: files add their stored path, and folders only pass the walk on to their children.
void ModeloCatalogo::Coletar(int no, std::vector<std::string> &arquivos) const {
    const No &n = nos_[static_cast<size_t>(no)];
    if (!n.pasta)
        arquivos.push_back(n.caminho);
    for (int filho : n.filhos)
        Coletar(filho, arquivos);
}

std::vector<std::string> ModeloCatalogo::ArquivosSob(const QModelIndex &indice) const {
    std::vector<std::string> arquivos;
    Coletar(NoDe(indice), arquivos);
    return arquivos;
}

QModelIndex ModeloCatalogo::index(int linha, int coluna, const QModelIndex &pai) const {
    const No &p = nos_[static_cast<size_t>(NoDe(pai))];
    // A row beyond the parent's children or a column beyond the four gives an invalid index.
    if (linha < 0 || coluna < 0 || coluna >= NumeroColunas || linha >= static_cast<int>(p.filhos.size()))
        return {};
    return createIndex(linha, coluna, static_cast<quintptr>(p.filhos[static_cast<size_t>(linha)]));
}

QModelIndex ModeloCatalogo::parent(const QModelIndex &indice) const {
    const int no = NoDe(indice);
    // The root and its direct children (pai 0) have the invalid index as parent.
    if (no <= 0)
        return {};
    const int pai = nos_[static_cast<size_t>(no)].pai;
    if (pai <= 0)
        return {};
    // The parent index is always in column 0, at the parent's row under its own parent.
    return createIndex(nos_[static_cast<size_t>(pai)].linha, 0, static_cast<quintptr>(pai));
}

int ModeloCatalogo::rowCount(const QModelIndex &pai) const {
    // Only column 0 has children.
    if (pai.isValid() && pai.column() != 0)
        return 0;
    return static_cast<int>(nos_[static_cast<size_t>(NoDe(pai))].filhos.size());
}

int ModeloCatalogo::columnCount(const QModelIndex &) const {
    return NumeroColunas;
}

QVariant ModeloCatalogo::data(const QModelIndex &indice, int papel) const {
    if (!indice.isValid() || (papel != Qt::DisplayRole && papel != Qt::TextAlignmentRole))
        return {};
    const No &n = nos_[static_cast<size_t>(NoDe(indice))];
    // Name and date keep the default alignment, while size and version count are right-aligned.
    if (papel == Qt::TextAlignmentRole)
        return indice.column() == ColunaNome || indice.column() == ColunaModificado
                   ? QVariant()
                   : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    switch (indice.column()) {
    case ColunaNome:
        return n.nome;
    case ColunaTamanho:
        // Folders have no version, so size, date and version count stay empty for them.
        return n.versao ? TextoTamanho(n.versao->entrada.uncompressedSize) : QVariant();
    case ColunaModificado:
        return n.versao ? TextoDataHora(restore::MomentoEntrada(n.versao->entrada)) : QVariant();
    case ColunaVersoes:
        return n.versao ? QVariant(n.versoes) : QVariant();
    default:
        return {};
    }
}

QVariant ModeloCatalogo::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole)
        return {};
    static const char *const titulos[NumeroColunas] = {"Nome", "Tamanho", "Modificado em", "Versões"};
    return secao >= 0 && secao < NumeroColunas ? QVariant(QString::fromUtf8(titulos[secao])) : QVariant();
}

} // namespace tarvo::app
