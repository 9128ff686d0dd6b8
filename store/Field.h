#pragma once
// The fields of a table: name, type, stored width and entry limit.
#include <string>
#include <vector>

namespace tarvo::store {

enum class FieldType { Text, Integer, Boolean, DateTime, Time, Memo };

struct FieldDef {
    std::string name;
    FieldType type;
    int storedWidth = 0; // text fields: the WIDTH written in the file's field list
    int entryLimit = 0;  // text fields: characters kept when a value is written
};

using FieldList = std::vector<FieldDef>;

} // namespace tarvo::store
