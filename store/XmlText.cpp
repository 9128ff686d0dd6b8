/*
 * Converts attribute text between the program's UTF-8 and the escaped bytes of the data files.
 * EscapeAttribute first gets Windows-1252 bytes from ToWindows1252WithReferences, which writes
 * each character the code page cannot hold as a numeric reference wrapped in NUL markers. A second
 * pass then copies the marked references as they are and escapes markup characters, backslash and
 * control bytes. UnescapeAttribute scans for "&...;" entities, converts the byte runs between them
 * from the file's encoding, and appends each decoded entity as UTF-8.
 */
#include "store/XmlText.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tarvo::store {
namespace {

// Decodes one entity body (between & and ;); false when it is not one we know.
bool DecodeEntity(std::string_view name, std::string &out) {
    if (name == "lt")
        return out += '<', true;
    if (name == "gt")
        return out += '>', true;
    if (name == "amp")
        return out += '&', true;
    if (name == "apos")
        return out += '\'', true;
    if (name == "quot")
        return out += '"', true;
    // Past the five named entities only numeric references remain; a size of at least 2 guarantees
    // there is a character after '#' for the hex check below.
    if (name.size() < 2 || name[0] != '#')
        return false;
    int base = 10;
    name.remove_prefix(1);
    if (name[0] == 'x' || name[0] == 'X') {
        base = 16;
        name.remove_prefix(1);
    }
    uint32_t cp = 0;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), cp, base);
    // The empty check rejects "#x" with no digits, and the end-pointer check rejects trailing text
    // such as "#12a". Example: "#x41" gives base 16 and cp 65, which appends 'A'.
    if (ec != std::errc() || ptr != name.data() + name.size() || name.empty())
        return false;
    // A character reference to NUL cannot stand in a value; it reads as the replacement character.
    platform::AppendUtf8(out, cp == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
    return true;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
    // Continuation bytes 0x80–0xBF and lead bytes 0xF8–0xFF fall through to length 1, so the scan
    // always advances by at least one byte.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Windows-1252 bytes of the text, with each character outside the code page as a character reference. The
// references are put in as placeholders first: a NUL byte, then the reference, then a NUL (the text holds no NUL).
std::string ToWindows1252WithReferences(std::string_view utf8) {
    bool lossless = true;
    std::string bytes = platform::FromUtf8(utf8, platform::CodePage::Windows1252, &lossless);
    if (lossless)
        return bytes;
    bytes.clear();
    for (size_t i = 0; i < utf8.size();) {
        // The min clips a sequence cut short by the end of the text, so substr never reads past
        // it.
        const size_t n = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string_view character = utf8.substr(i, n);
        bool fits = true;
        std::string one = platform::FromUtf8(character, platform::CodePage::Windows1252, &fits);
        // A single byte is kept as the converter returned it even when it did not fit, because no
        // code point can be built from one byte.
        if (fits || n == 1) {
            bytes += one;
        } else {
            // The code point is rebuilt from the lead byte's payload bits plus 6 bits per
            // continuation byte. Example: U+0101 is C4 81, so cp = (0xC4 & 0x1F) << 6 | 0x01 =
            // 257, which is written as "&#257;".
            char32_t cp = static_cast<unsigned char>(character[0]) & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
            bytes += '\0';
            bytes += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
            bytes += '\0';
        }
        i += n;
    }
    return bytes;
}

} // namespace

std::string EscapeAttribute(std::string_view utf8) {
    const std::string bytes = ToWindows1252WithReferences(utf8);
    std::string out;
    // Each NUL flips this flag, so the bytes between a pair of markers (a reference) are copied
    // without their '&' becoming "&amp;", and the markers themselves are dropped.
    bool inReference = false;
    out.reserve(bytes.size() + 16);
    for (char c : bytes) {
        if (c == '\0') {
            inReference = !inReference;
            continue;
        }
        if (inReference) {
            out += c;
            continue;
        }
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\\':
            out += "&#092;";
            break;
        default:
            // Bytes below 0x20 need at most two digits after the fixed "&#0". Example: tab (9)
            // gives "&#009;" and line feed (10) gives "&#010;".
            if (static_cast<unsigned char>(c) < 0x20) {
                const unsigned v = static_cast<unsigned char>(c);
                out += "&#0";
                out += static_cast<char>('0' + v / 10);
                out += static_cast<char>('0' + v % 10);
                out += ';';
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string UnescapeAttribute(std::string_view raw, TextEncoding encoding) {
    std::string out;
    out.reserve(raw.size());
    size_t runStart = 0;
    // Only the bytes between entities are converted from the file encoding. Entities begin with
    // the ASCII '&', so a run never splits a multibyte sequence.
    auto flush = [&](size_t end) {
        if (end <= runStart)
            return;
        if (encoding == TextEncoding::Utf8)
            out += raw.substr(runStart, end - runStart);
        else
            out += platform::ToUtf8(raw.substr(runStart, end - runStart), platform::CodePage::Windows1252);
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&')
            continue;
        size_t semi = raw.find(';', i + 1);
        // The body may be at most 11 bytes. A '&' without a close enough ';', or with an unknown
        // body, stays in the run and is copied as written.
        if (semi == std::string_view::npos || semi - i > 12)
            continue;
        std::string decoded;
        if (!DecodeEntity(raw.substr(i + 1, semi - i - 1), decoded))
            continue;
        flush(i);
        out += decoded;
        runStart = semi + 1;
        // Setting i to the ';' lets the loop's increment continue right after the entity.
        i = semi;
    }
    flush(raw.size());
    return out;
}

} // namespace tarvo::store
