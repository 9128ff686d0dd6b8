/*
 * Converts field values to and from the text form that data-file attributes hold, with one switch
 * per direction over the field type. Encoding returns "" for a null value so the caller can leave
 * the attribute out, while decoding throws StoreError through BadValue whenever the text does not
 * fit the field's type. Memos pass through Windows-1252 and Base64, and times and date-times go
 * through DateParts using the clock form shared by FormatClock and ParseClock.
 */
#include "store/PacketValues.h"

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "store/FieldConversion.h"
#include "store/Table.h"

#include <openssl/evp.h>

#include <cstdio>

namespace tarvo::store {
namespace {

std::string Base64Encode(const std::string &bytes) {
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes plus a terminating NUL,
    // hence the extra byte; 5 input bytes need 8 characters and a buffer of 9.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    // The returned count excludes the NUL, so the resize drops it.
    out.resize(static_cast<size_t>(n));
    return out;
}

bool Base64Decode(std::string text, std::string &out) {
    // Line breaks and blanks inside the text are ignored, so Base64 that was wrapped across lines
    // still decodes.
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; });
    if (text.size() % 4 != 0)
        return false;
    // EVP_DecodeBlock yields 3 bytes per 4 characters and needs the length to be a multiple of 4,
    // which was checked above.
    out.assign(3 * text.size() / 4 + 1, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return false;
    // EVP_DecodeBlock counts padding positions as decoded zero bytes, so one or two trailing '='
    // are subtracted: 8 characters ending in "==" return 6, leaving 4 real bytes.
    size_t pad = 0;
    if (!text.empty() && text.back() == '=')
        ++pad;
    if (text.size() > 1 && text[text.size() - 2] == '=')
        ++pad;
    out.resize(static_cast<size_t>(n) - pad);
    return true;
}

// Reads exactly `count` decimal digits at `at`; false when the text is too short or any of them is
// not a digit.
bool Digits(const std::string &s, size_t at, size_t count, int &out) {
    if (at + count > s.size())
        return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// "hh:mm:SSSSS" (or "hh:mm:ss") starting at `at`, to the end of the text.
bool ParseClock(const std::string &s, size_t at, platform::DateParts &p) {
    int secMs = 0;
    if (!Digits(s, at, 2, p.hour) || s.size() <= at + 2 || s[at + 2] != ':' || !Digits(s, at + 3, 2, p.minute) ||
        s.size() <= at + 5 || s[at + 5] != ':')
        return false;
    // The seconds part must run to the end of the text: 5 digits for seconds times 1000 plus
    // milliseconds, or 2 digits for whole seconds; anything else fails.
    const size_t rest = s.size() - (at + 6);
    // "12:34:56789" gives second 56 and millisecond 789; "12:34:99000" reads as second 99 and is
    // refused by the range check below.
    if (rest == 5 && Digits(s, at + 6, 5, secMs)) {
        p.second = secMs / 1000;
        p.millisecond = secMs % 1000;
    } else if (rest == 2 && Digits(s, at + 6, 2, p.second)) {
        p.millisecond = 0;
    } else {
        return false;
    }
    return p.hour < 24 && p.minute < 60 && p.second < 60;
}

std::string FormatClock(const platform::DateParts &p) {
    char buf[16];
    // Seconds and milliseconds share one zero-padded 5-digit field: second 7 with millisecond 5
    // prints "07005".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%05d", p.hour, p.minute, p.second * 1000 + p.millisecond);
    return buf;
}

StoreError BadValue(const FieldDef &field, const std::string &text) {
    return StoreError("Invalid value '" + text + "' for field '" + field.name + "'");
}

} // namespace

std::string EncodePacketValue(FieldType type, const Value &value) {
    // A null value has no text, whatever the type.
    if (IsNullValue(value))
        return {};
    switch (type) {
    case FieldType::Text:
        return std::get<std::string>(value);
    case FieldType::Memo:
        return Base64Encode(platform::FromUtf8(std::get<std::string>(value), platform::CodePage::Windows1252));
    case FieldType::Integer:
        return std::to_string(std::get<int32_t>(value));
    case FieldType::Boolean:
        return std::get<bool>(value) ? "TRUE" : "FALSE";
    case FieldType::Time:
        return FormatClock(platform::DecodeDateTime(std::get<double>(value)));
    case FieldType::DateTime: {
        const platform::DateParts p = platform::DecodeDateTime(std::get<double>(value));
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
        std::string out = buf;
        // Only a nonzero time of day adds "T" and the clock; midnight keeps the 8 date digits
        // alone.
        if (p.hour || p.minute || p.second || p.millisecond)
            out.append("T").append(FormatClock(p));
        return out;
    }
    }
    // Reached only for a type the switch does not list.
    return {};
}

Value DecodePacketValue(const FieldDef &field, const std::string &text) {
    switch (field.type) {
    case FieldType::Text:
        return text;
    case FieldType::Memo: {
        std::string bytes;
        if (!Base64Decode(text, bytes))
            throw BadValue(field, text);
        return platform::ToUtf8(bytes, platform::CodePage::Windows1252);
    }
    case FieldType::Integer: {
        int32_t v = 0;
        if (!ParseInt32(text, v))
            throw BadValue(field, text);
        return v;
    }
    case FieldType::Boolean:
        // The packet's own boolean form ("TRUE"/"FALSE"), stricter than a text field's TextReadsAsTrue.
        if (!text.empty() && (text[0] == 'T' || text[0] == 't'))
            return true;
        if (!text.empty() && (text[0] == 'F' || text[0] == 'f'))
            return false;
        throw BadValue(field, text);
    case FieldType::Time: {
        platform::DateParts p;
        if (!ParseClock(text, 0, p))
            throw BadValue(field, text);
        return platform::EncodeTime(p.hour, p.minute, p.second, p.millisecond);
    }
    case FieldType::DateTime: {
        platform::DateParts p;
        // Only the range of month (1..12) and day (1..31) is checked here.
        if (!Digits(text, 0, 4, p.year) || !Digits(text, 4, 2, p.month) || !Digits(text, 6, 2, p.day) || p.month < 1 ||
            p.month > 12 || p.day < 1 || p.day > 31)
            throw BadValue(field, text);
        // Cleared first because a date with no clock part never reaches ParseClock.
        p.hour = p.minute = p.second = p.millisecond = 0;
        // Exactly 8 characters is a date alone; otherwise character 8 must be 'T' and a valid
        // clock must fill the rest of the text.
        if (text.size() != 8 && (text.size() < 9 || text[8] != 'T' || !ParseClock(text, 9, p)))
            throw BadValue(field, text);
        return platform::EncodeDateTime(p);
    }
    }
    return std::monostate{};
}

} // namespace tarvo::store
