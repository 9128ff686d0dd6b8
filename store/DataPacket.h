#pragma once
// The XML data packet as the files hold it: reading (Windows-1252 decoding, the change log resolved into the
// current rows) and writing (one line, current rows only).
#include "store/ChangeLog.h"
#include "store/Field.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo::store {

struct PacketField {
    std::string name;
    std::string fieldType; // "string", "i4", "boolean", "dateTime", "time", "bin.hex", ...
    std::string subType;   // "Text" for a memo
    int width = 0;
};

struct Packet {
    std::vector<PacketField> fields;
    std::vector<PacketRow> rows; // the current rows; value texts in UTF-8, indexed like `fields`
};

// Throws StoreError: "Missing data provider or data packet" for an empty file or one without a packet.
Packet ReadDataPacket(std::string_view bytes);

using PacketParams = std::vector<std::pair<std::string, std::string>>;

// rows: value texts in UTF-8 by the position of `fields`; an empty optional writes no attribute.
std::string WriteDataPacket(const FieldList &fields, const PacketParams &params, const std::vector<PacketRow> &rows);

// The file's field type for a field of the table, and the engine's name of a type for messages.
std::string PacketFieldType(FieldType type);
std::string FieldTypeName(FieldType type);
std::string FieldTypeName(const PacketField &field);

} // namespace tarvo::store
