#pragma once
// The conversions between a field's stored value and the types callers read and write. Writing a value that
// does not convert throws ConversionError; writing text into a text field keeps at most the field's entry
// limit in characters; an empty text written into any field makes it empty (null).
#include "platform/DateTime.h"
#include "store/Field.h"
#include "store/Value.h"

#include <string>
#include <string_view>

namespace tarvo::store {

Value ValueFromString(const FieldDef &field, const std::string &text);
Value ValueFromInteger(const FieldDef &field, int32_t value);
Value ValueFromBoolean(const FieldDef &field, bool value);
Value ValueFromDateTime(const FieldDef &field, platform::TDateTime value);

// Reading an empty value gives "", 0, false and the day number 0.
std::string ValueAsString(const FieldDef &field, const Value &value);
int32_t ValueAsInteger(const FieldDef &field, const Value &value);
// A text field read as a boolean: TextReadsAsTrue.
bool ValueAsBoolean(const FieldDef &field, const Value &value);
platform::TDateTime ValueAsDateTime(const FieldDef &field, const Value &value);

// The one reading of a text as a truth value: true when its first character is T, t, Y or y ("True", "yes").
bool TextReadsAsTrue(std::string_view text);

// Decimal integer with an optional sign and surrounding blanks, within 32 bits.
bool ParseInt32(const std::string &text, int32_t &out);

} // namespace tarvo::store
