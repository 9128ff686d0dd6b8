/*
 * Compares dotted versions by splitting each into parts reduced to digit strings without leading
 * zeros, then comparing the parts pairwise from the left. No part is ever converted to an integer,
 * so long parts cannot overflow.
 */
#include "update/ComparacaoVersao.h"

#include <vector>

namespace tarvo::update {

namespace {

// The parts as digit strings without leading zeros ("" stands for 0).
std::vector<std::string_view> Partes(std::string_view versao) {
    std::vector<std::string_view> partes;
    size_t inicio = 0;
    while (true) {
        const size_t ponto = versao.find('.', inicio);
        std::string_view parte = versao.substr(inicio, ponto == std::string_view::npos ? versao.npos : ponto - inicio);
        bool numero = !parte.empty();
        for (char c : parte)
            numero = numero && c >= '0' && c <= '9';
        if (!numero)
            parte = {};
        // Stripping leading zeros makes "007" equal "7" and turns "0" into "", which is the same
        // as a missing or non-numeric part.
        while (!parte.empty() && parte.front() == '0')
            parte.remove_prefix(1);
        partes.push_back(parte);
        if (ponto == std::string_view::npos)
            break;
        inicio = ponto + 1;
    }
    return partes;
}

int CompararNumeros(std::string_view a, std::string_view b) {
    // With no leading zeros, the longer digit string is the larger number, so "10" against "9"
    // gives 1 by length alone. Equal lengths compare as text, which matches numeric order for
    // digits.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int CompararVersoes(std::string_view a, std::string_view b) {
    const auto pa = Partes(a);
    const auto pb = Partes(b);
    for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
        const std::string_view x = i < pa.size() ? pa[i] : std::string_view{};
        const std::string_view y = i < pb.size() ? pb[i] : std::string_view{};
        if (const int c = CompararNumeros(x, y); c != 0)
            return c;
    }
    return 0;
}

} // namespace tarvo::update
