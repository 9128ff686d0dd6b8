/*
 * Walks the text byte by byte, keeping printable ASCII and valid UTF-8 sequences and writing every
 * other byte as an escape. ValidSequence checks one multi-byte sequence against the well-formed
 * UTF-8 ranges, and AppendEscape formats one escape.
 */
#include "platform/PrintableText.h"

#include <cstdio>

namespace tarvo::platform {
namespace {

// The length of the valid UTF-8 sequence at `text[i]` (lead byte of 2 to 4 bytes); 0 when it is not one.
size_t ValidSequence(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // For lead 0xE0 the second byte must be at least 0xA0, so E0 80 80 (an overlong form) returns
    // 0 and its bytes come out as three \x escapes.
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The length check comes before any read past the lead, so a sequence cut off at the end of
    // the text is rejected rather than overrun.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return length;
}

void AppendEscape(std::string &out, const char *format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

} // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, "\\x%02X", c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const size_t length = ValidSequence(text, i); length == 0) {
            AppendEscape(out, "\\x%02X", c);
        } else {
            if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                AppendEscape(out, "\\u%04X", static_cast<unsigned char>(text[i + 1])); // C1: U+0080 to U+009F
            else
                out.append(text.substr(i, length));
            // The whole sequence is skipped, so its continuation bytes are never escaped one by
            // one.
            i += length;
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace tarvo::platform
