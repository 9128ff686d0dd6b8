/*
 * Builds the escaped copy in one pass, turning each tab, carriage return and line feed into a
 * backslash and a letter.
 */
#include "run/EscaparCampo.h"

namespace tarvo::run {

std::string EscaparCampo(const std::string &valor, bool barraInvertida) {
    std::string saida;
    saida.reserve(valor.size());
    for (char c : valor) {
        switch (c) {
        case '\t':
            saida += "\\t";
            break;
        case '\r':
            saida += "\\r";
            break;
        case '\n':
            saida += "\\n";
            break;
        case '\\':
            // Without doubling, a written backslash-t and a real tab would read back alike.
            saida += barraInvertida ? "\\\\" : "\\";
            break;
        default:
            saida += c;
        }
    }
    return saida;
}

} // namespace tarvo::run
