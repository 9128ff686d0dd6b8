#include "store/RegrasDestino.h"

#include <string_view>

namespace tarvo::store {
namespace {

bool TemControle(std::string_view texto) {
    for (unsigned char c : texto)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Where the authority of "scheme://authority/path" begins and ends ("" scheme: the whole text is checked as if
// it were the authority and path).
struct PartesEndereco {
    size_t inicioAutoridade = 0;
    size_t fimAutoridade = 0;
};

PartesEndereco Partes(std::string_view endereco) {
    PartesEndereco p;
    const size_t esquema = endereco.find("://");
    p.inicioAutoridade = esquema == std::string_view::npos ? 0 : esquema + 3;
    p.fimAutoridade = endereco.find_first_of("/?#", p.inicioAutoridade);
    if (p.fimAutoridade == std::string_view::npos)
        p.fimAutoridade = endereco.size();
    return p;
}

// True when a segment of `caminho` (split at '/') is empty, "." or "..".
bool SegmentoProibido(std::string_view caminho) {
    size_t inicio = 0;
    for (;;) {
        const size_t fim = caminho.find('/', inicio);
        const std::string_view segmento =
            caminho.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
        if (segmento.empty() || segmento == "." || segmento == "..")
            return true;
        if (fim == std::string_view::npos)
            return false;
        inicio = fim + 1;
    }
}

// True when a path, slashes at either end aside, holds a segment that a server would resolve or collapse: empty,
// "." or "..".
bool MudaAoResolver(std::string_view caminho) {
    while (!caminho.empty() && caminho.front() == '/')
        caminho.remove_prefix(1);
    while (!caminho.empty() && caminho.back() == '/')
        caminho.remove_suffix(1);
    return !caminho.empty() && SegmentoProibido(caminho);
}

} // namespace

std::string EnderecoSemCredenciais(const std::string &endpoint) {
    // Any '@' counts, not only one inside the authority: a password may hold '/' or '?', which would end the
    // authority early.
    const size_t arroba = endpoint.rfind('@');
    if (arroba == std::string::npos)
        return endpoint;
    const size_t esquema = endpoint.find("://");
    const size_t inicio = esquema != std::string::npos && esquema < arroba ? esquema + 3 : 0;
    return endpoint.substr(0, inicio) + "***" + endpoint.substr(arroba);
}

std::string MotivoEnderecoDestinoInvalido(const std::string &endpoint) {
    if (TemControle(endpoint))
        return "o endereço do destino S3 contém caracteres de controle";
    if (endpoint.find('@') != std::string::npos)
        return "o endereço do destino S3 não pode conter usuário e senha (use a chave de acesso e a chave secreta)";
    const PartesEndereco p = Partes(endpoint);
    const std::string_view resto = std::string_view(endpoint).substr(p.fimAutoridade);
    if (resto.find_first_of("?#") != std::string_view::npos)
        return "o endereço do destino S3 não pode conter consulta (?) nem fragmento (#)";
    if (MudaAoResolver(resto))
        return "o caminho do endereço do destino S3 não pode ter trechos vazios, \".\" ou \"..\"";
    return {};
}

std::string MotivoBucketInvalido(const std::string &bucket) {
    if (TemControle(bucket))
        return "o bucket do destino S3 contém caracteres de controle";
    if (bucket.find_first_of("/\\") != std::string::npos)
        return "o bucket do destino S3 não pode conter \"/\" nem \"\\\"";
    if (bucket == "." || bucket == "..")
        return "o bucket do destino S3 não pode ser \".\" nem \"..\"";
    return {};
}

std::string MotivoPrefixoInvalido(const std::string &prefixo) {
    if (TemControle(prefixo))
        return "o prefixo do destino S3 contém caracteres de controle";
    if (MudaAoResolver(prefixo))
        return "o prefixo do destino S3 não pode ter trechos vazios (\"//\"), \".\" ou \"..\"";
    return {};
}

std::string MotivoDestinoInvalido(const std::string &endpoint, const std::string &bucket, const std::string &prefixo) {
    for (std::string motivo :
         {MotivoEnderecoDestinoInvalido(endpoint), MotivoBucketInvalido(bucket), MotivoPrefixoInvalido(prefixo)})
        if (!motivo.empty())
            return motivo;
    return {};
}

} // namespace tarvo::store
