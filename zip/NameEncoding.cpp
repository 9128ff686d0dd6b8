/*
 * Checks text for strict UTF-8 and turns entry names into the code-page bytes of a header and
 * back, deciding for each name how it is stored. NameFormOf asks IsAscii, then IsValidUtf8, then
 * CanHold. CanHold runs a name through Encode and then Decode and accepts it only if the same text
 * comes back. Encode and Decode pass ASCII and names flagged as UTF-8 through as they are. Other
 * names go through the ANSI code page, and also through the OEM page when OEM names are on.
 */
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

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t cp = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // kLowest, indexed by sequence length, is the smallest code point that length may carry.
        // C0 80 decodes to 0, which is below 0x80, so that overlong form is refused.
        static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLowest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

NameForm NameFormOf(std::string_view name, const NameEncoding &encoding) {
    // ASCII bytes are the same in every code page involved, so such a name needs neither the flag
    // nor a conversion check.
    if (IsAscii(name))
        return NameForm::Oem;
    if (!IsValidUtf8(name))
        return NameForm::Bytes;
    // A valid UTF-8 name that loses a character on the way through the code pages falls back to
    // the UTF-8 form.
    return encoding.CanHold(name) ? NameForm::Oem : NameForm::Utf8;
}

bool NameEncoding::CanHold(std::string_view utf8Name) const {
    if (IsAscii(utf8Name))
        return true;
    return Decode(Encode(utf8Name)) == utf8Name;
}

std::string NameEncoding::Encode(std::string_view utf8Name, bool utf8Flag) const {
    // Plain ASCII is the same in every code page involved; most names take this short way.
    if (utf8Flag || IsAscii(utf8Name))
        return std::string(utf8Name);
    std::string ansiBytes = platform::FromUtf8(utf8Name, ansi);
    if (!oemFileNames)
        return ansiBytes;
    return platform::FromUtf8(platform::ToUtf8(ansiBytes, ansi), oem);
}

std::string NameEncoding::Decode(std::string_view bytes, bool utf8Flag) const {
    if (utf8Flag || IsAscii(bytes))
        return std::string(bytes);
    if (!oemFileNames)
        return platform::ToUtf8(bytes, ansi);
    // Mirrors Encode in reverse order: OEM to UTF-8, then to the ANSI page and back. Only
    // characters present in both pages survive, as they do on the writing side.
    return platform::ToUtf8(platform::FromUtf8(platform::ToUtf8(bytes, oem), ansi), ansi);
}

} // namespace tarvo::zip
