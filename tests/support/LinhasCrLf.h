#pragma once
// The lines of a text whose lines end with "\r\n" (the run log's file and text), without their ends; a last line
// without an end counts, an end at the very end adds no empty line.
#include <string>
#include <vector>

namespace tarvo::testing {

inline std::vector<std::string> LinhasCrLf(const std::string &texto) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    while (inicio < texto.size()) {
        size_t fim = texto.find("\r\n", inicio);
        if (fim == std::string::npos)
            fim = texto.size();
        linhas.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim + 2;
    }
    return linhas;
}

} // namespace tarvo::testing
