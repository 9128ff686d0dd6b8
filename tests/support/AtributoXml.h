#pragma once
// The value of attribute `nome` in the first row of a data file's text that has it, or "<nenhum>".
#include <regex>
#include <string>

namespace tarvo::testing {

inline std::string AtributoXml(const std::string &xml, const std::string &nome) {
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex(" " + nome + "=\"([^\"]*)\"")))
        return "<nenhum>";
    return m[1].str();
}

} // namespace tarvo::testing
