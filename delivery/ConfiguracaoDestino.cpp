/*
 * Reads off-site destinations from the store table into ConfiguracaoDestino values and derives
 * object keys from them. A key is the prefix, with its outer slashes trimmed, plus "/" and the
 * file name. ObjetoDoTrabalho recognises one job's keys as that start, 14 digits, "_" and the
 * destination name. ObjetosAExcluir sorts those keys and returns the oldest beyond the number to
 * keep, passing over protected ones.
 */
#include "delivery/ConfiguracaoDestino.h"

#include "platform/SecretBox.h"
#include "store/RegrasDestino.h"
#include "store/Table.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tarvo::delivery {
namespace {

// A NULL column reads as an empty string.
std::string Texto(const store::Table &t, store::RowId linha, const char *campo) {
    return t.IsNullAt(linha, campo) ? std::string() : t.AsStringAt(linha, campo);
}

// "/a/b//" becomes "a/b"; a prefix made only of slashes becomes empty.
std::string PrefixoLimpo(const std::string &prefixo) {
    size_t inicio = prefixo.find_first_not_of('/');
    if (inicio == std::string::npos)
        return {};
    size_t fim = prefixo.find_last_not_of('/');
    return prefixo.substr(inicio, fim - inicio + 1);
}

} // namespace

std::string ConfiguracaoDestino::Descricao() const {
    return store::EnderecoSemCredenciais(endpoint) + " (bucket \"" + bucket + "\")";
}

ConfiguracaoDestino LerDestino(const store::Table &destinos, store::RowId linha) {
    ConfiguracaoDestino d;
    // A NULL id reads as 0.
    d.id = destinos.IsNullAt(linha, "IDDestino") ? 0 : destinos.AsIntegerAt(linha, "IDDestino");
    d.tipo = Texto(destinos, linha, "Tipo");
    d.endpoint = Texto(destinos, linha, "Endpoint");
    d.regiao = Texto(destinos, linha, "Regiao");
    d.bucket = Texto(destinos, linha, "Bucket");
    d.prefixo = Texto(destinos, linha, "Prefixo");
    d.chaveAcesso = Texto(destinos, linha, "ChaveAcesso");
    // The table hands out the plain key; a value still protected (another user's key) stays unusable.
    d.chaveSecreta = Texto(destinos, linha, "ChaveSecreta");
    // Only protected values are decrypted. On failure the key is cleared and chaveSecretaIlegivel
    // set, so callers can tell an unreadable key from an empty one.
    if (platform::IsProtectedSecret(d.chaveSecreta)) {
        try {
            d.chaveSecreta = platform::UnprotectSecret(d.chaveSecreta);
        } catch (const std::exception &) {
            d.chaveSecreta.clear();
            d.chaveSecretaIlegivel = true;
        }
    }
    d.ativo = destinos.AsBooleanAt(linha, "Ativo");
    return d;
}

std::vector<ConfiguracaoDestino> LerDestinos(const store::Table &destinos) {
    std::vector<ConfiguracaoDestino> lista;
    // A table that is not active yields no destinations.
    if (!destinos.Active())
        return lista;
    for (int i = 0; i < destinos.RecordCount(); ++i)
        lista.push_back(LerDestino(destinos, destinos.RowAt(i)));
    return lista;
}

std::string ChaveObjeto(const std::string &prefixo, const std::string &nomeArquivo) {
    const std::string p = PrefixoLimpo(prefixo);
    // ("/bk/", "x.7z") gives "bk/x.7z"; an empty prefix leaves the file name alone.
    return p.empty() ? nomeArquivo : p + "/" + nomeArquivo;
}

bool ObjetoDoTrabalho(const std::string &chave, const std::string &prefixo, const std::string &nomeDestino) {
    // The key start shared by every object of this prefix: "bk/" for "bk", empty for no prefix.
    const std::string inicio = ChaveObjeto(prefixo, "");
    constexpr size_t kCarimbo = 14;
    // The length must match exactly: "bk/", fourteen digits, "_" and "db.7z" make 3+14+1+5 = 23
    // characters.
    if (chave.size() != inicio.size() + kCarimbo + 1 + nomeDestino.size() || chave.compare(0, inicio.size(), inicio))
        return false;
    for (size_t i = 0; i < kCarimbo; ++i)
        if (!std::isdigit(static_cast<unsigned char>(chave[inicio.size() + i])))
            return false;
    return chave[inicio.size() + kCarimbo] == '_' &&
           chave.compare(inicio.size() + kCarimbo + 1, std::string::npos, nomeDestino) == 0;
}

std::vector<std::string> ObjetosAExcluir(const std::vector<std::string> &chaves, const std::string &prefixo,
                                         const std::string &nomeDestino, int32_t manter,
                                         const std::set<std::string> &protegidas) {
    std::vector<std::string> doTrabalho;
    for (const std::string &chave : chaves)
        if (ObjetoDoTrabalho(chave, prefixo, nomeDestino))
            doTrabalho.push_back(chave);
    // Equal-length keys with a fixed layout sort in stamp order, oldest first; unique drops keys
    // the listing gave twice.
    std::sort(doTrabalho.begin(), doTrabalho.end());
    doTrabalho.erase(std::unique(doTrabalho.begin(), doTrabalho.end()), doTrabalho.end());
    // A manter below 1 counts as 1, so at least one copy is always left.
    const size_t limite = static_cast<size_t>(std::max<int32_t>(manter, 1));
    if (doTrabalho.size() <= limite)
        return {};
    // Protected keys are skipped without using up the excess, so a newer key is taken in their
    // place. With 5 keys, manter 2 and the oldest protected, the excess is 3 and the 2nd, 3rd and
    // 4th keys are returned.
    size_t excesso = doTrabalho.size() - limite;
    std::vector<std::string> excluir;
    for (const std::string &chave : doTrabalho) {
        if (excesso == 0)
            break;
        if (protegidas.count(chave))
            continue;
        excluir.push_back(chave);
        --excesso;
    }
    return excluir;
}

} // namespace tarvo::delivery
