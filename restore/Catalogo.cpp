#include "restore/Catalogo.h"

#include "zip/ReadOnlyFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace tarvo::restore {

bool VersaoArquivo::NoPonto(uint32_t ponto) const {
    return std::binary_search(pontos.begin(), pontos.end(), ponto);
}

namespace {

// The directory of one archive: from the cache when it holds it, else parsed (and then kept in the cache).
// `anterior` is the directory read just before, with its cache code: an archive with the same directory (an
// unchanged job's runs) reuses it without reading anything. Nullopt when the archive cannot be read.
struct DiretorioAnterior {
    std::string codigo;
    std::shared_ptr<const zip::TStoredEntries> lidas;
};

} // namespace

Catalogo Catalogo::Ler(std::vector<PontoBackup> pontos, const zip::NameEncoding &codificacao,
                       std::optional<uint32_t> soPonto, CacheCatalogo *cache, std::shared_ptr<FonteArquivos> remotos) {
    Catalogo c;
    c.remotos_ = std::move(remotos);
    c.pontos_ = std::move(pontos);
    c.totais_.resize(c.pontos_.size());
    std::unordered_map<std::string_view, std::vector<VersaoArquivo> *> indice;
    // The paths of the archive read before, by position: the next archive of a job mostly lists the same paths in
    // the same order, and a comparison with the name at the same place is cheaper than a look-up.
    std::vector<std::pair<std::string_view, std::vector<VersaoArquivo> *>> posicoes, novasPosicoes;
    DiretorioAnterior anterior;
    // A run of archives with the directory read before (an unchanged job's runs) adds their points to the same
    // versions, one per path: they are gathered here and added once the run ends, each version visited once
    // instead of once per archive. Only for a directory whose every path is a version of its own (no path twice,
    // no path already in the archive's point), where each path's newest version is the one its entry left.
    std::vector<uint32_t> pontosPendentes;
    bool diretorioSimples = false;
    uint32_t pontoAnterior = 0;
    const auto juntarPendentes = [&] {
        if (pontosPendentes.empty())
            return;
        for (const auto &[nome, versoes] : posicoes)
            versoes->back().pontos.insert(versoes->back().pontos.end(), pontosPendentes.begin(), pontosPendentes.end());
        pontosPendentes.clear();
    };
    for (uint32_t p = 0; p < c.pontos_.size(); ++p) {
        if (soPonto && p != *soPonto)
            continue;
        for (const std::string &arquivo : c.pontos_[p].arquivos) {
            std::unique_ptr<zip::Stream> remoto;
            zip::ReadOnlyFile arquivoZip;
            try {
                if (c.remotos_)
                    remoto = c.remotos_->Abrir(arquivo);
            } catch (const std::system_error &e) {
                c.ilegiveis_.push_back({arquivo, e.what()});
                continue;
            }
            if (!remoto && !arquivoZip.Open(arquivo, false)) {
                c.ilegiveis_.push_back({arquivo, std::strerror(errno)});
                continue;
            }
            zip::Stream &fluxo = remoto ? *remoto : static_cast<zip::Stream &>(arquivoZip);
            std::shared_ptr<const zip::TStoredEntries> lidas;
            std::optional<std::string> codigo;
            ChaveCache chave;
            std::string recusa;
            // A remote copy is kept in the cache when its source can tell one version of it from another.
            const bool comCache = cache && (!remoto || !(chave.versao = c.remotos_->Versao(arquivo)).empty());
            try {
                if (comCache) {
                    chave.arquivo = arquivo;
                    if (remoto)
                        chave.identidade.size = static_cast<int64_t>(remoto->Size());
                    else
                        chave.identidade = arquivoZip.Identity();
                    codigo = cache->Indice(chave, recusa);
                    if (codigo && *codigo == anterior.codigo) {
                        lidas = anterior.lidas;
                    } else if (codigo) {
                        if (std::optional<zip::TStoredEntries> doCache = cache->Diretorio(*codigo, recusa))
                            lidas = std::make_shared<const zip::TStoredEntries>(std::move(*doCache));
                    }
                    if (!recusa.empty())
                        c.avisos_.push_back({arquivo, recusa});
                }
                if (!lidas) {
                    lidas = std::make_shared<const zip::TStoredEntries>(zip::ReadStoredEntries(fluxo, codificacao));
                    codigo.reset();
                    if (comCache) {
                        codigo = cache->Gravar(chave, *lidas, recusa);
                        if (!recusa.empty())
                            c.avisos_.push_back({arquivo, recusa});
                    }
                }
            } catch (const zip::DirectoryError &e) {
                c.ilegiveis_.push_back({arquivo, e.what()});
                continue;
            } catch (const std::system_error &e) {
                c.ilegiveis_.push_back({arquivo, e.what()});
                continue;
            }
            // The very directory read before: its paths are those of the positions, in the same order.
            const bool mesmoDiretorio = lidas == anterior.lidas;
            anterior = {codigo.value_or(std::string()), lidas};
            for (const std::string &aviso : lidas->warnings)
                c.avisos_.push_back({arquivo, aviso});
            if (mesmoDiretorio && diretorioSimples) {
                c.totais_[p].entradas += lidas->entries.size();
                for (const zip::StoredEntry &entrada : lidas->entries)
                    c.totais_[p].bytes += entrada.uncompressedSize;
                if ((pontosPendentes.empty() ? pontoAnterior : pontosPendentes.back()) != p)
                    pontosPendentes.push_back(p);
                continue;
            }
            juntarPendentes();
            diretorioSimples = true;
            pontoAnterior = p;
            novasPosicoes.resize(lidas->entries.size());
            for (size_t i = 0; i < lidas->entries.size(); ++i) {
                const zip::StoredEntry &entrada = lidas->entries[i];
                c.totais_[p].entradas++;
                c.totais_[p].bytes += entrada.uncompressedSize;
                std::pair<std::string_view, std::vector<VersaoArquivo> *> alvo;
                if (i < posicoes.size() && (mesmoDiretorio || posicoes[i].first == entrada.name)) {
                    alvo = posicoes[i];
                } else {
                    // The same paths come back in every archive: a hash finds them, the ordered map lists them.
                    auto achado = indice.find(entrada.name);
                    if (achado == indice.end()) {
                        auto &novo = *c.caminhos_.try_emplace(entrada.name).first;
                        achado = indice.emplace(std::string_view(novo.first), &novo.second).first;
                    }
                    alvo = *achado;
                }
                novasPosicoes[i] = alvo;
                std::vector<VersaoArquivo> &versoes = *alvo.second;
                VersaoArquivo *ultima = versoes.empty() ? nullptr : &versoes.back();
                if (ultima && ultima->UltimoPonto() == p)
                    diretorioSimples = false;
                // Same path, so same name: whether both are folders turns on the attribute alone (read without
                // touching the other's name, elsewhere in memory).
                if (ultima && ultima->entrada.uncompressedSize == entrada.uncompressedSize &&
                    ultima->entrada.crc32 == entrada.crc32 &&
                    (entrada.name.ends_with('/') ||
                     (ultima->entrada.externalAttributes & 0x10) == (entrada.externalAttributes & 0x10))) {
                    if (ultima->UltimoPonto() != p)
                        ultima->pontos.push_back(p);
                    continue;
                }
                if (ultima && ultima->UltimoPonto() == p) {
                    // Twice in one point with other contents (two entries of one run): the later one is what the
                    // point holds.
                    ultima->pontos.pop_back();
                    if (ultima->pontos.empty())
                        versoes.pop_back();
                }
                VersaoArquivo nova;
                nova.pontos.push_back(p);
                nova.arquivo = arquivo;
                nova.entrada = entrada;
                nova.dataEnd = lidas->dataEnd;
                versoes.push_back(std::move(nova));
            }
            posicoes.swap(novasPosicoes);
        }
    }
    juntarPendentes();
    if (cache && !soPonto)
        cache->RemoverNaoUsados();
    return c;
}

const VersaoArquivo *Catalogo::VersaoNoPonto(const std::string &caminho, uint32_t ponto) const {
    auto it = caminhos_.find(caminho);
    if (it == caminhos_.end())
        return nullptr;
    for (const VersaoArquivo &v : it->second)
        if (v.NoPonto(ponto))
            return &v;
    return nullptr;
}

} // namespace tarvo::restore
