/*
 * Converts between a field's stored Value and the types callers read and write, choosing by the
 * field's declared type. Each ValueFrom* either stores the value directly, sends text and memo
 * fields through ValueFromString (where the entry limit applies), or throws AccessError for a type
 * pair with no conversion. The ValueAs* readers return defaults for null and accept only the
 * stored alternatives they list. Date-times pass through whole milliseconds, and Time fields keep
 * only the fraction of the day.
 */
#include "store/FieldConversion.h"

#include "platform/CodePage.h"
#include "platform/LetterCase.h"
#include "store/Table.h"

#include <charconv>
#include <cmath>

namespace tarvo::store {
namespace {

ConversionError AccessError(const FieldDef &field, const char *asType) {
    return ConversionError("Cannot access field '" + field.name + "' as type " + asType);
}

// Counts UTF-8 characters, not bytes: with a limit of 3, "ação!" becomes "açã". A limit of 0 never
// cuts.
std::string CutToLimit(const FieldDef &field, const std::string &text) {
    if (field.entryLimit > 0 && platform::Utf8Length(text) > static_cast<size_t>(field.entryLimit))
        return platform::Utf8Prefix(text, static_cast<size_t>(field.entryLimit));
    return text;
}

// Converting to milliseconds and back drops anything finer than a millisecond.
double RoundToMs(double dayNumber) {
    return platform::FromMilliseconds(platform::ToMilliseconds(dayNumber));
}

// The time of day of a day number, as a fraction of a day.
double TimeOfDay(double dayNumber) {
    const int64_t msPerDay = static_cast<int64_t>(platform::kMsPerDay);
    // In C++ the remainder of a negative day number is negative, so a day is added: -1.25 days is
    // -108000000 ms, the remainder is -21600000, and adding a day gives 64800000, which is 0.75 of
    // a day.
    int64_t ms = platform::ToMilliseconds(dayNumber) % msPerDay;
    if (ms < 0)
        ms += msPerDay;
    return platform::FromMilliseconds(ms);
}

// True when text is a non-empty, ASCII case-insensitive prefix of word: "t", "TR" and "true" match
// "True", while "" and "Trueish" do not.
bool IEqualsPrefix(const std::string &text, const std::string &word) {
    if (text.empty() || text.size() > word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (platform::AsciiLower(text[i]) != platform::AsciiLower(word[i]))
            return false;
    return true;
}

std::string DateTimeText(double value) {
    std::string text = platform::FormatShortDate(value);
    // The time is added only when it is not midnight, so a whole day number shows the date alone.
    if (TimeOfDay(value) != 0.0)
        text.append(" ").append(platform::FormatLongTime(value));
    return text;
}

} // namespace

// Only spaces are trimmed, not tabs. A leading '+' is skipped because std::from_chars does not
// accept it. " +42 " gives 42, while "+", "4 2" and values outside int32 fail.
bool ParseInt32(const std::string &text, int32_t &out) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return false;
    const char *first = text.data() + begin;
    const char *last = text.data() + end + 1;
    if (*first == '+')
        ++first;
    if (first == last)
        return false;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

Value ValueFromString(const FieldDef &field, const std::string &text) {
    // An empty text makes every field type null, before the type is even looked at.
    if (text.empty())
        return std::monostate{};
    switch (field.type) {
    case FieldType::Text:
        return CutToLimit(field, text);
    case FieldType::Memo:
        return text;
    case FieldType::Integer: {
        int32_t v = 0;
        if (!ParseInt32(text, v))
            throw ConversionError("'" + text + "' is not a valid integer value for field '" + field.name + "'");
        return v;
    }
    case FieldType::Boolean:
        // Any prefix of True or False is accepted, so "f" gives false. "yes" throws here, though
        // TextReadsAsTrue would read it as true.
        if (IEqualsPrefix(text, "True"))
            return true;
        if (IEqualsPrefix(text, "False"))
            return false;
        throw ConversionError("'" + text + "' is not a valid boolean value for field '" + field.name + "'");
    case FieldType::Time: {
        platform::TDateTime t = 0;
        if (!platform::ParseLongTime(text, t))
            throw ConversionError("'" + text + "' is not a valid time");
        return RoundToMs(t);
    }
    // A non-empty text for a DateTime field always throws; dates come in through
    // ValueFromDateTime.
    case FieldType::DateTime:
        throw ConversionError("'" + text + "' is not a valid date and time");
    }
    // Reached only for a FieldType value outside its enumerators.
    return std::monostate{};
}

Value ValueFromInteger(const FieldDef &field, int32_t value) {
    switch (field.type) {
    case FieldType::Integer:
        return value;
    case FieldType::Text:
    case FieldType::Memo:
        // The decimal text then goes through the entry limit, so 12345 in a text field limited to
        // 3 is stored as "123".
        return ValueFromString(field, std::to_string(value));
    case FieldType::Boolean:
        return value != 0;
    case FieldType::DateTime:
    case FieldType::Time:
        break;
    }
    throw AccessError(field, "Integer");
}

Value ValueFromBoolean(const FieldDef &field, bool value) {
    switch (field.type) {
    case FieldType::Boolean:
        return value;
    case FieldType::Text:
    case FieldType::Memo:
        return ValueFromString(field, value ? "True" : "False");
    case FieldType::Integer:
        return int32_t{value ? 1 : 0};
    case FieldType::DateTime:
    case FieldType::Time:
        break;
    }
    throw AccessError(field, "Boolean");
}

Value ValueFromDateTime(const FieldDef &field, platform::TDateTime value) {
    // NaN and infinities are rejected before any type is considered.
    if (!std::isfinite(value))
        throw ConversionError("Invalid date and time for field '" + field.name + "'");
    switch (field.type) {
    case FieldType::DateTime:
        return RoundToMs(value);
    case FieldType::Time:
        return TimeOfDay(value);
    case FieldType::Text:
    case FieldType::Memo:
        return ValueFromString(field, DateTimeText(value));
    case FieldType::Integer:
    case FieldType::Boolean:
        break;
    }
    throw AccessError(field, "DateTime");
}

std::string ValueAsString(const FieldDef &field, const Value &value) {
    if (IsNullValue(value))
        return {};
    if (auto *s = std::get_if<std::string>(&value))
        return *s;
    if (auto *i = std::get_if<int32_t>(&value))
        return std::to_string(*i);
    if (auto *b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    // Any remaining non-null value is taken as a day number and formatted as a time or as a date
    // and time.
    double d = std::get<double>(value);
    return field.type == FieldType::Time ? platform::FormatLongTime(d) : DateTimeText(d);
}

int32_t ValueAsInteger(const FieldDef &field, const Value &value) {
    if (IsNullValue(value))
        return 0;
    if (auto *i = std::get_if<int32_t>(&value))
        return *i;
    if (auto *s = std::get_if<std::string>(&value)) {
        int32_t v = 0;
        if (!ParseInt32(*s, v))
            throw ConversionError("'" + *s + "' is not a valid integer value");
        return v;
    }
    // A stored bool or double is not converted here; either one throws.
    throw AccessError(field, "Integer");
}

bool TextReadsAsTrue(std::string_view text) {
    if (text.empty())
        return false;
    const char c = text[0];
    // Only the first character counts: "Yes" and "true" read as true, while "1" and "on" read as
    // false.
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

bool ValueAsBoolean(const FieldDef &field, const Value &value) {
    if (IsNullValue(value))
        return false;
    if (auto *b = std::get_if<bool>(&value))
        return *b;
    if (auto *i = std::get_if<int32_t>(&value))
        return *i != 0;
    if (auto *s = std::get_if<std::string>(&value)) {
        return TextReadsAsTrue(*s);
    }
    throw AccessError(field, "Boolean");
}

platform::TDateTime ValueAsDateTime(const FieldDef &field, const Value &value) {
    if (IsNullValue(value))
        return 0.0;
    if (auto *d = std::get_if<double>(&value))
        return *d;
    // A stored text is not parsed as a date; only a stored day number is returned.
    throw AccessError(field, "DateTime");
}

} // namespace tarvo::store
