#pragma once
// How stored names become the name bytes of a header and back. To write: UTF-8 to the ANSI code page
// (characters without an equivalent are replaced), then, with OEM names on, from the ANSI to the OEM code
// page. To read: the reverse. An entry whose flags carry the UTF-8 bit (written by other tools) keeps its
// name in UTF-8 both ways.
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace tarvo::zip {

struct TNameEncoding {
    bool oemFileNames = true;
    platform::CodePage ansi = platform::CodePage::Windows1252;
    platform::CodePage oem = platform::CodePage::Cp850;

    std::string Encode(std::string_view utf8Name, bool utf8Flag = false) const;
    std::string Decode(std::string_view bytes, bool utf8Flag = false) const;
};

} // namespace tarvo::zip
