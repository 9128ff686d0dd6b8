/*
 * Parses the page line by line, dropping a trailing carriage return, and takes at most one tag
 * from each line. The tag is the quoted text after the first exact META NAME=" and its value the
 * quoted text after the next CONTENT=" in any case. A later line overwrites an earlier value of
 * the same tag.
 */
#include "update/PaginaInformacao.h"

#include <algorithm>
#include <cctype>

namespace tarvo::update {

namespace {

// Case-insensitive search starting at inicio; a start past the end gives npos instead of an
// iterator beyond the text.
size_t ProcurarSemCaixa(std::string_view texto, std::string_view procurado, size_t inicio) {
    auto igual = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    if (inicio > texto.size())
        return std::string_view::npos;
    auto it = std::search(texto.begin() + static_cast<std::ptrdiff_t>(inicio), texto.end(), procurado.begin(),
                          procurado.end(), igual);
    return it == texto.end() ? std::string_view::npos : static_cast<size_t>(it - texto.begin());
}

// The text after the opening quote at `aspas` up to the next quote (or the end of the line).
std::string_view EntreAspas(std::string_view linha, size_t aspas, size_t *fim) {
    // Without a closing quote, the text runs to the end of the line and fim is set to the line's
    // length.
    const size_t fecha = linha.find('"', aspas + 1);
    *fim = fecha == std::string_view::npos ? linha.size() : fecha + 1;
    return linha.substr(aspas + 1, fecha == std::string_view::npos ? linha.npos : fecha - aspas - 1);
}

void LerLinha(std::string_view linha, TagsPagina &tags) {
    static constexpr std::string_view kNome = "META NAME=\"";
    const size_t nome = linha.find(kNome);
    if (nome == std::string_view::npos)
        return;
    size_t depoisDoNome = 0;
    // nome + kNome.size() - 1 is the quote that ends kNome, so the tag name starts right after it.
    const std::string_view tag = EntreAspas(linha, nome + kNome.size() - 1, &depoisDoNome);
    static constexpr std::string_view kConteudo = "CONTENT=\"";
    const size_t conteudo = ProcurarSemCaixa(linha, kConteudo, depoisDoNome);
    // A line with a tag name but no CONTENT=" after it adds nothing.
    if (conteudo == std::string_view::npos)
        return;
    size_t fim = 0;
    std::string_view valor = EntreAspas(linha, conteudo + kConteudo.size() - 1, &fim);
    // The value is cut to kTamanhoMaximoValor characters, while the tag name is kept whole.
    tags[std::string(tag)] = std::string(valor.substr(0, kTamanhoMaximoValor));
}

} // namespace

TagsPagina LerTagsPagina(std::string_view pagina) {
    TagsPagina tags;
    size_t inicio = 0;
    while (inicio < pagina.size()) {
        size_t fim = pagina.find('\n', inicio);
        if (fim == std::string_view::npos)
            fim = pagina.size();
        std::string_view linha = pagina.substr(inicio, fim - inicio);
        if (!linha.empty() && linha.back() == '\r')
            linha.remove_suffix(1);
        LerLinha(linha, tags);
        // fim + 1 skips the newline; after the last line it passes size(), which ends the loop.
        inicio = fim + 1;
    }
    return tags;
}

} // namespace tarvo::update
