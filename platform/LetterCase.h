#pragma once
// Letter case, in one place. Two foldings exist and each caller picks by what it compares:
//   - ASCII only (AsciiLower/AsciiUpper): file names and masks compared the way the file system's search
//     does, protocol words (SMTP "AUTH"), time markers ("AM"); every other byte, UTF-8 sequences included,
//     stays as it is, so the result never depends on the locale;
//   - Latin-1 upper case (ToUpperLatin1, Utf8ToUpper in CodePage.h): the rule of the system's locale for the
//     range U+0000..U+00FF, used where accented names are matched without regard to case ("/autorun",
//     the archiver's masks).
#include <string>
#include <string_view>

namespace tarvo::platform {

constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

// a-z, U+00E0..U+00FE except U+00F7, and U+00FF (to U+0178) go to upper case; every other code point stays.
constexpr char32_t ToUpperLatin1(char32_t c) {
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    return c;
}

} // namespace tarvo::platform
