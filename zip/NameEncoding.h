#pragma once
// How stored names become the name bytes of a header and back. To write: UTF-8 to the ANSI code page
// (characters without an equivalent are replaced), then, with OEM names on, from the ANSI to the OEM code
// page. To read: the reverse. An entry whose flags carry the UTF-8 bit (written by other tools) keeps its
// name in UTF-8 both ways.
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace tarvo::zip {

struct NameEncoding {
    bool oemFileNames = true;
    platform::CodePage ansi = platform::CodePage::Windows1252;
    platform::CodePage oem = platform::CodePage::Cp850;

    std::string Encode(std::string_view utf8Name, bool utf8Flag = false) const;
    std::string Decode(std::string_view bytes, bool utf8Flag = false) const;
    // Whether every character of the name survives the way to the name bytes and back.
    bool CanHold(std::string_view utf8Name) const;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. A file name that is not (written by
// a system with an 8-bit code page) is kept in the archive as its own bytes.
bool IsValidUtf8(std::string_view text);

// How an entry's name goes into its headers.
enum class NameForm {
    Oem,   // the code-page bytes, plus the Unicode name field
    Utf8,  // UTF-8 with flag bit 11 (the code page lacks a character), plus the Unicode name field
    Bytes, // not UTF-8: the file system's own bytes, made on a Unix host, no flag and no Unicode field
};
NameForm NameFormOf(std::string_view name, const NameEncoding &encoding);

} // namespace tarvo::zip
