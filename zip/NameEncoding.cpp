#include "zip/NameEncoding.h"

namespace tarvo::zip {
namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string TNameEncoding::Encode(std::string_view utf8Name, bool utf8Flag) const {
    // Plain ASCII is the same in every code page involved; most names take this short way.
    if (utf8Flag || IsAscii(utf8Name))
        return std::string(utf8Name);
    std::string ansiBytes = platform::FromUtf8(utf8Name, ansi);
    if (!oemFileNames)
        return ansiBytes;
    return platform::FromUtf8(platform::ToUtf8(ansiBytes, ansi), oem);
}

std::string TNameEncoding::Decode(std::string_view bytes, bool utf8Flag) const {
    if (utf8Flag || IsAscii(bytes))
        return std::string(bytes);
    if (!oemFileNames)
        return platform::ToUtf8(bytes, ansi);
    return platform::ToUtf8(platform::FromUtf8(platform::ToUtf8(bytes, oem), ansi), ansi);
}

} // namespace tarvo::zip
