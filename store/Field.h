#pragma once
// The fields of a table: name, type, stored width and entry limit.
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::store {

enum class FieldType { Text, Integer, Boolean, DateTime, Time, Memo };

struct FieldDef {
    std::string name;
    FieldType type;
    int storedWidth = 0; // text fields: the WIDTH written in the file's field list
    int entryLimit = 0;  // text fields: characters kept when a value is written
    // A field of the file that the program does not use: its value is kept as the file's text and written back
    // with the file's own type and subtype, so that the data of another version of the program survives.
    std::string keptType{}, keptSubType{};
};

using FieldList = std::vector<FieldDef>;

// The characters text field `name` keeps (what its entry control lets the user type); 0 for a field without a
// limit or that `fields` does not have.
inline int EntryLimit(const FieldList &fields, std::string_view name) {
    for (const FieldDef &f : fields) {
        if (f.name == name)
            return f.type == FieldType::Text ? f.entryLimit : 0;
    }
    return 0;
}

} // namespace tarvo::store
