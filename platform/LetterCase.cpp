/*
 * Applies the one-character ASCII foldings to each byte of a copy; non-ASCII bytes are left
 * unchanged.
 */
#include "platform/LetterCase.h"

namespace tarvo::platform {

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = AsciiLower(c);
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        c = AsciiUpper(c);
    return out;
}

} // namespace tarvo::platform
