/*
 * Parses the report's recipients text. Dividir cuts it at commas, colons and semicolons that lie
 * outside quotes, comments and angle brackets. LerCaixa splits each piece into a display name and
 * an address, and Limpar strips comments and quotes from both. ValidarEndereco refuses any address
 * holding blanks, control characters or angle brackets. Bad nesting and bad addresses both surface
 * as std::invalid_argument, so one bad item rejects the whole list.
 */
#include "delivery/EnderecosEmail.h"

#include <stdexcept>

namespace tarvo::delivery {
namespace {

std::string Aparar(const std::string &s) {
    const auto inicio = s.find_first_not_of(" \t\r\n");
    if (inicio == std::string::npos)
        return {};
    const auto fim = s.find_last_not_of(" \t\r\n");
    return s.substr(inicio, fim - inicio + 1);
}

// Splits at `separadores` outside quotes, angle brackets and comments; the separator found ends each piece.
struct Pedaco {
    std::string texto;
    char fim; // the separator that ended it, or '\0' at the end of the text
};

std::vector<Pedaco> Dividir(const std::string &texto, const std::string &separadores) {
    std::vector<Pedaco> pedacos;
    std::string atual;
    bool aspas = false;
    int angulo = 0, comentario = 0;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        // Inside a quoted string or a comment, a backslash copies the next character as well, so
        // an escaped quote or parenthesis cannot end it. Comments nest by counting parentheses.
        if (aspas) {
            atual += c;
            if (c == '\\' && i + 1 < texto.size())
                atual += texto[++i];
            else if (c == '"')
                aspas = false;
            continue;
        }
        if (comentario > 0) {
            atual += c;
            if (c == '\\' && i + 1 < texto.size())
                atual += texto[++i];
            else if (c == '(')
                ++comentario;
            else if (c == ')')
                --comentario;
            continue;
        }
        if (c == '"')
            aspas = true;
        else if (c == '(')
            ++comentario;
        else if (c == '<')
            ++angulo;
        else if (c == '>')
            --angulo;
        if (angulo == 0 && separadores.find(c) != std::string::npos) {
            pedacos.push_back({atual, c});
            atual.clear();
            continue;
        }
        atual += c;
    }
    // An unclosed quote, comment or bracket rejects the whole text rather than guessing where an
    // item ends.
    if (aspas || angulo != 0 || comentario != 0)
        throw std::invalid_argument("lista de endereços de e-mail mal formada: " + texto);
    pedacos.push_back({atual, '\0'});
    return pedacos;
}

// Removes comments and unquotes quoted strings of a display name or address.
std::string Limpar(const std::string &s) {
    std::string r;
    bool aspas = false;
    int comentario = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (comentario > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++comentario;
            else if (c == ')')
                --comentario;
            continue;
        }
        // Inside quotes a backslash is dropped and the character after it is kept, so the quotes
        // around "Silva, Ana" go away but its comma stays part of the name.
        if (aspas) {
            if (c == '\\' && i + 1 < s.size())
                r += s[++i];
            else if (c == '"')
                aspas = false;
            else
                r += c;
            continue;
        }
        if (c == '"')
            aspas = true;
        else if (c == '(')
            ++comentario;
        else
            r += c;
    }
    return Aparar(r);
}

EnderecoEmail LerCaixa(const std::string &caixa) {
    EnderecoEmail e;
    const auto abre = caixa.find('<');
    if (abre != std::string::npos) {
        const auto fecha = caixa.find('>', abre);
        e.nome = Limpar(caixa.substr(0, abre));
        e.endereco = Limpar(caixa.substr(abre + 1, fecha - abre - 1));
    } else {
        e.endereco = Limpar(caixa);
    }
    ValidarEndereco(e.endereco);
    return e;
}

} // namespace

void ValidarEndereco(const std::string &endereco) {
    // Bytes are compared unsigned, so UTF-8 bytes of 0x80 and above pass, while space, control
    // bytes, DEL and angle brackets fail.
    for (unsigned char c : endereco)
        if (c < 0x21 || c == 0x7f || c == '<' || c == '>') {
            // The message goes to the log: control characters are shown as '?'.
            std::string visivel = endereco;
            for (char &d : visivel)
                if (static_cast<unsigned char>(d) < 0x20 || d == 0x7f)
                    d = '?';
            throw std::invalid_argument("endereço de e-mail inválido: \"" + visivel + "\"");
        }
}

std::vector<EnderecoEmail> LerListaEnderecos(const std::string &texto) {
    std::vector<EnderecoEmail> lista;
    // A group "nome: a, b;" lists its members; its name is not an address.
    std::string resto = texto;
    for (const Pedaco &parte : Dividir(resto, ",:;")) {
        const std::string item = Aparar(parte.texto);
        // A piece ended by ':' is a group's name and is dropped. Its members follow as ordinary
        // pieces ended by ',' or ';'. Empty pieces, such as the one after a trailing ';', are
        // skipped.
        if (parte.fim == ':' || item.empty())
            continue;
        lista.push_back(LerCaixa(item));
    }
    return lista;
}

} // namespace tarvo::delivery
