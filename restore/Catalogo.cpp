#include "restore/Catalogo.h"

#include "zip/ReadOnlyFile.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace tarvo::restore {

bool VersaoArquivo::NoPonto(uint32_t ponto) const {
    return std::binary_search(pontos.begin(), pontos.end(), ponto);
}

Catalogo Catalogo::Ler(std::vector<PontoBackup> pontos, const zip::TNameEncoding &codificacao,
                       std::optional<uint32_t> soPonto) {
    Catalogo c;
    c.pontos_ = std::move(pontos);
    c.totais_.resize(c.pontos_.size());
    std::unordered_map<std::string_view, std::vector<VersaoArquivo> *> indice;
    for (uint32_t p = 0; p < c.pontos_.size(); ++p) {
        if (soPonto && p != *soPonto)
            continue;
        for (const std::string &arquivo : c.pontos_[p].arquivos) {
            zip::ReadOnlyFile arquivoZip;
            if (!arquivoZip.Open(arquivo, false)) {
                c.ilegiveis_.push_back({arquivo, std::strerror(errno)});
                continue;
            }
            zip::TStoredEntries lidas;
            try {
                lidas = zip::ReadStoredEntries(arquivoZip, codificacao);
            } catch (const zip::TDirectoryError &e) {
                c.ilegiveis_.push_back({arquivo, e.what()});
                continue;
            } catch (const std::system_error &e) {
                c.ilegiveis_.push_back({arquivo, e.code().message()});
                continue;
            }
            for (std::string &aviso : lidas.warnings)
                c.avisos_.push_back({arquivo, std::move(aviso)});
            for (zip::TStoredEntry &entrada : lidas.entries) {
                c.totais_[p].entradas++;
                c.totais_[p].bytes += entrada.uncompressedSize;
                // The same paths come back in every archive: a hash finds them, the ordered map lists them.
                auto achado = indice.find(entrada.name);
                if (achado == indice.end()) {
                    auto &novo = *c.caminhos_.try_emplace(entrada.name).first;
                    achado = indice.emplace(std::string_view(novo.first), &novo.second).first;
                }
                std::vector<VersaoArquivo> &versoes = *achado->second;
                VersaoArquivo *ultima = versoes.empty() ? nullptr : &versoes.back();
                if (ultima && ultima->entrada.uncompressedSize == entrada.uncompressedSize &&
                    ultima->entrada.crc32 == entrada.crc32 && ultima->entrada.IsFolder() == entrada.IsFolder()) {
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
                nova.entrada = std::move(entrada);
                nova.dataEnd = lidas.dataEnd;
                versoes.push_back(std::move(nova));
            }
        }
    }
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
