#pragma once
// Dotted version numbers compared part by part from the left, each part a decimal number. A part that is not
// a number counts as 0, and so does a missing part (1.4 equals 1.4.0.0). Parts of any length are compared
// without overflow.
#include <string_view>

namespace tarvo::update {

// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int CompararVersoes(std::string_view a, std::string_view b);

// True only when `pagina` is greater than `atual` at the first differing part.
inline bool VersaoMaisNova(std::string_view pagina, std::string_view atual) {
    return CompararVersoes(pagina, atual) > 0;
}

} // namespace tarvo::update
