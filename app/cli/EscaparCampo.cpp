/*
 * Escapes a field value: tab, carriage return and line feed become the two-character sequences \t,
 * \r and \n, and every other byte is copied unchanged.
 */
#include "app/cli/EscaparCampo.h"

namespace tarvo::cli {

std::string EscaparCampo(const std::string &valor) {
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
        default:
            saida += c;
        }
    }
    return saida;
}

} // namespace tarvo::cli
