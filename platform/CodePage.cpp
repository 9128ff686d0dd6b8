// Conversions between UTF-8 and the two 8-bit code pages the program meets at its edges. Fixed tables keep
// the result independent of the system's installed converters and locale.
#include "platform/CodePage.h"

#include "platform/LetterCase.h"

#include <array>
#include <cstdint>

namespace tarvo::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Byte 0x00 also maps to code point 0, so ToUtf8 tests the byte itself and does not take this mark
// alone as undefined.
constexpr char32_t kUndefined = 0; // marks a byte the code page leaves undefined

// Bytes 0x80..0x9F of Windows-1252; 0xA0..0xFF equal Latin-1.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, kUndefined, 0x201A,     0x0192, 0x201E,     0x2026,     0x2020, 0x2021,     0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,     kUndefined, 0x017D, kUndefined, kUndefined, 0x2018, 0x2019,     0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,     0x02DC,     0x2122, 0x0161,     0x203A,     0x0153, kUndefined, 0x017E, 0x0178,
};

// Bytes 0x80..0xFF of CP850 (DOS Latin-1).
constexpr std::array<char32_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII maps to itself. CP850 takes its whole high half from its table. In Windows-1252,
// 0xA0..0xFF equal their code points and only 0x80..0x9F use the table, which may yield
// kUndefined.
char32_t ByteToCodePoint(unsigned char byte, CodePage page) {
    if (byte < 0x80)
        return byte;
    if (page == CodePage::Cp850)
        return kCp850High[byte - 0x80];
    if (byte >= 0xA0)
        return byte;
    return kWindows1252High[byte - 0x80];
}

// The byte for a code point, or -1 when the code page has none.
int CodePointToByte(char32_t cp, CodePage page) {
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (page == CodePage::Windows1252 && cp >= 0xA0 && cp <= 0xFF)
        return static_cast<int>(cp);
    // A linear scan over the 128 high bytes, where the first match wins. kUndefined never matches
    // here, because cp is at least 0x80 at this point.
    for (int b = 0x80; b <= 0xFF; ++b)
        if (ByteToCodePoint(static_cast<unsigned char>(b), page) == cp)
            return b;
    return -1;
}

// Reads one code point at `pos` and advances it. A malformed sequence yields U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, size_t &pos, bool &valid) {
    // The caller must keep pos below s.size().
    const auto lead = static_cast<unsigned char>(s[pos]);
    valid = true;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    }
    // Continuation bytes 0x80..0xBF and bytes 0xF8..0xFF as a lead get length 0. A sequence cut
    // off by the string's end is also refused.
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        valid = false;
        return kReplacement;
    }
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // This refuses overlong forms, values past U+10FFFF and surrogates. For C0 80 the decoded
    // value is 0, below the minimum 0x80, so one byte is consumed and the 0x80 that follows is
    // refused in turn, giving two replacements.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        valid = false;
        return kReplacement;
    }
    pos += length;
    return cp;
}

} // namespace

// For U+00E9 the bytes are 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9. Surrogates
// and values past U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string &out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ToUtf8(std::string_view bytes, CodePage from) {
    std::string out;
    // The reserve is only a starting size: a high byte can grow into two or three UTF-8 bytes.
    out.reserve(bytes.size());
    for (char c : bytes) {
        const char32_t cp = ByteToCodePoint(static_cast<unsigned char>(c), from);
        AppendUtf8(out, cp == kUndefined && static_cast<unsigned char>(c) != 0 ? kReplacement : cp);
    }
    return out;
}

std::string FromUtf8(std::string_view utf8, CodePage to, bool *lossless) {
    std::string out;
    out.reserve(utf8.size());
    bool allKept = true;
    for (size_t pos = 0; pos < utf8.size();) {
        bool valid = true;
        const char32_t cp = NextCodePoint(utf8, pos, valid);
        // Malformed UTF-8 and code points the page lacks both become '?', one per consumed unit,
        // and clear lossless.
        const int byte = valid ? CodePointToByte(cp, to) : -1;
        if (byte < 0) {
            out += '?';
            allKept = false;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (lossless)
        *lossless = allKept;
    return out;
}

size_t Utf8Length(std::string_view utf8) {
    size_t count = 0;
    // Counts code points; each malformed byte counts as one.
    for (size_t pos = 0; pos < utf8.size(); ++count) {
        bool valid = true;
        NextCodePoint(utf8, pos, valid);
    }
    return count;
}

std::string Utf8Prefix(std::string_view utf8, size_t count) {
    size_t pos = 0;
    // Stops after count code points, so a valid sequence is never split. A malformed byte counts
    // as one code point.
    for (size_t n = 0; n < count && pos < utf8.size(); ++n) {
        bool valid = true;
        NextCodePoint(utf8, pos, valid);
    }
    return std::string(utf8.substr(0, pos));
}

std::string Utf8ToUpper(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t start = pos;
        bool valid = true;
        char32_t cp = NextCodePoint(utf8, pos, valid);
        if (!valid) {
            // Invalid bytes are copied unchanged. Each valid code point goes through ToUpperLatin1
            // and is encoded again.
            out.append(utf8.substr(start, pos - start)); // keep undecodable bytes as they are
            continue;
        }
        AppendUtf8(out, ToUpperLatin1(cp));
    }
    return out;
}

} // namespace tarvo::platform
