/*
 * Splits a folder entry's mask text into masks and joins masks back into that text; a double quote
 * switches a state in which commas and blanks stay part of the mask, which is why JuntarMascaras
 * quotes masks holding them.
 */
#include "run/MascarasItem.h"

namespace tarvo::run {

std::vector<std::string> DividirMascaras(const std::string &texto) {
    std::vector<std::string> mascaras;
    std::string atual;
    bool emAspas = false, temMascara = false;
    for (char c : texto) {
        // The quote itself is dropped but marks a mask as begun: `"a b",c` gives "a b" and "c",
        // while `""` alone gives nothing because the mask stays empty.
        if (c == '"') {
            emAspas = !emAspas;
            temMascara = true;
        } else if (!emAspas && (c == ',' || c == ' ' || c == '\t')) {
            if (temMascara && !atual.empty())
                mascaras.push_back(atual);
            atual.clear();
            temMascara = false;
        } else {
            atual += c;
            temMascara = true;
        }
    }
    if (temMascara && !atual.empty())
        mascaras.push_back(atual);
    return mascaras;
}

std::string JuntarMascaras(const std::vector<std::string> &mascaras) {
    std::string texto;
    for (size_t i = 0; i < mascaras.size(); ++i) {
        if (i)
            texto += ',';
        const auto &m = mascaras[i];
        if (m.find_first_of(" ,") != std::string::npos)
            texto += '"' + m + '"';
        else
            texto += m;
    }
    return texto;
}

} // namespace tarvo::run
