#pragma once
// The stored folders and files of a job's backups as a tree, for page "Visualizar": "as at" one backup point
// (what that point holds, with that point's version) or every path ever stored (with its newest version).
// Columns "Nome", "Tamanho", "Modificado em", "Versões". Folders that hold no entry of their own are made from
// the files' paths.
#include "platform/DateTime.h"
#include "restore/Catalogo.h"

#include <QAbstractItemModel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::app {

// A day number as "dd/mm/aaaa hh:mm:ss".
QString TextoDataHora(platform::TDateTime momento);
// A size in bytes as the page shows it ("1,5 MB").
QString TextoTamanho(uint64_t bytes);
// A backup point's date: its stamp "AAAAMMDDhhmmss" as "dd/mm/aaaa hh:mm:ss".
QString TextoCarimbo(const std::string &carimbo);

class ModeloCatalogo final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Coluna { ColunaNome, ColunaTamanho, ColunaModificado, ColunaVersoes, NumeroColunas };

    explicit ModeloCatalogo(QObject *parent = nullptr);

    // Shows `catalogo` as at point `ponto` (nullopt: every version); null: an empty tree.
    void Definir(std::shared_ptr<const restore::Catalogo> catalogo, std::optional<uint32_t> ponto);
    const std::shared_ptr<const restore::Catalogo> &Catalogo() const { return catalogo_; }
    std::optional<uint32_t> Ponto() const { return ponto_; }

    // A row's stored path (a file) or folder path, and whether it is a folder.
    std::string Caminho(const QModelIndex &indice) const;
    bool Pasta(const QModelIndex &indice) const;
    // The stored paths of the files at and below a row.
    std::vector<std::string> ArquivosSob(const QModelIndex &indice) const;

    QModelIndex index(int linha, int coluna, const QModelIndex &pai = {}) const override;
    QModelIndex parent(const QModelIndex &indice) const override;
    int rowCount(const QModelIndex &pai = {}) const override;
    int columnCount(const QModelIndex &pai = {}) const override;
    QVariant data(const QModelIndex &indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;

private:
    struct No {
        QString nome;
        std::string caminho;
        int pai = -1;
        int linha = 0;
        std::vector<int> filhos;
        bool pasta = false;
        const restore::VersaoArquivo *versao = nullptr; // files: the version shown
        int versoes = 0;
    };
    int NoDe(const QModelIndex &indice) const;
    void Coletar(int no, std::vector<std::string> &arquivos) const;

    std::shared_ptr<const restore::Catalogo> catalogo_;
    std::optional<uint32_t> ponto_;
    std::vector<No> nos_; // nos_[0] is the invisible root
};

} // namespace tarvo::app
