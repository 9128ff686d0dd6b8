#pragma once
// Field values in the text form of the data files (before XML escaping): integers in decimal, booleans as
// "TRUE"/"FALSE", date-times as yyyymmddThh:mm:SSSSS (seconds times 1000 plus milliseconds; the 8 date digits
// alone at exactly midnight), times as hh:mm:SSSSS, memos as Base64 of their Windows-1252 bytes.
#include "store/Field.h"
#include "store/Value.h"

#include <string>

namespace tarvo::store {

// An empty value has no text (the caller writes no attribute).
std::string EncodePacketValue(FieldType type, const Value &value);

// Throws StoreError when the text is not a value of that type.
Value DecodePacketValue(const FieldDef &field, const std::string &text);

} // namespace tarvo::store
