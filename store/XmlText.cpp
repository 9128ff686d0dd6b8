#include "store/XmlText.h"

#include "platform/CodePage.h"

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
    if (ec != std::errc() || ptr != name.data() + name.size() || name.empty())
        return false;
    // A character reference to NUL cannot stand in a value; it reads as the replacement character.
    platform::AppendUtf8(out, cp == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
    return true;
}

} // namespace

std::string EscapeAttribute(std::string_view utf8) {
    const std::string bytes = platform::FromUtf8(utf8, platform::CodePage::Windows1252);
    std::string out;
    out.reserve(bytes.size() + 16);
    for (char c : bytes) {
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

std::string UnescapeAttribute(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        if (end > runStart)
            out += platform::ToUtf8(raw.substr(runStart, end - runStart), platform::CodePage::Windows1252);
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&')
            continue;
        size_t semi = raw.find(';', i + 1);
        if (semi == std::string_view::npos || semi - i > 12)
            continue;
        std::string decoded;
        if (!DecodeEntity(raw.substr(i + 1, semi - i - 1), decoded))
            continue;
        flush(i);
        out += decoded;
        runStart = semi + 1;
        i = semi;
    }
    flush(raw.size());
    return out;
}

} // namespace tarvo::store
