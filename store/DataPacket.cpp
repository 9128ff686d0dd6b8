/*
 * Converts between data packet bytes and a Packet. Reading parses with pugixml and picks the text
 * encoding from the raw bytes. It maps each ROW attribute to the position of the FIELD with that
 * attrname, then hands the rows and the parsed CHANGE_LOG to ResolveChangeLog. Writing builds the
 * one-line text by concatenation, escaping attribute values. PacketFieldType and the two
 * FieldTypeName overloads translate between the table's FieldType, the file's fieldtype codes and
 * the type names used in messages.
 */
#include "store/DataPacket.h"

#include "store/Table.h"
#include "store/XmlText.h"

#include <pugixml.hpp>

#include <charconv>
#include <unordered_map>

namespace tarvo::store {
namespace {

const char kMissingPacket[] = "Missing data provider or data packet";

std::string Attr(const pugi::xml_node &node, const char *name, TextEncoding encoding) {
    return UnescapeAttribute(node.attribute(name).value(), encoding);
}

// ASCII-only lowering, so the result does not depend on the locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The files the program writes declare no encoding and are Windows-1252; a file that another program wrote
// with encoding="UTF-8" (or a UTF-8 byte order mark) is read as UTF-8, or its accented values would be mangled
// and then written back that way.
TextEncoding DeclaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return TextEncoding::Utf8;
    // A file with neither a byte order mark nor an XML declaration is taken as Windows-1252.
    if (bytes.substr(0, 5) != "<?xml")
        return TextEncoding::Windows1252;
    // When there is no "?>", find returns npos and the whole input is searched.
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return TextEncoding::Windows1252;
    // Skips the eight letters of "encoding", then any spaces, '=' and quotes. For encoding="UTF-8"
    // the name read is "utf-8", giving Utf8. Any other name, such as iso-8859-1, falls back to
    // Windows-1252.
    size_t i = at + 8;
    while (i < declaration.size() &&
           (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '"' || declaration[i] == '\''))
        ++i;
    std::string name;
    while (i < declaration.size() && declaration[i] != '"' && declaration[i] != '\'' && declaration[i] != ' ')
        name += Lower(declaration[i++]);
    return name == "utf-8" || name == "utf8" ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

// Reads white-space separated signed integers. A token that does not start with a number, or one
// that overflows long long, makes from_chars fail and throws. Empty text yields an empty list.
std::vector<long long> ParseNumbers(std::string_view text) {
    std::vector<long long> out;
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p == end)
            break;
        long long v = 0;
        auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc())
            throw StoreError("Invalid CHANGE_LOG in data packet");
        out.push_back(v);
        p = next;
    }
    return out;
}

} // namespace

// A value outside the enumeration falls through the switch to an empty string.
std::string PacketFieldType(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return "string";
    case FieldType::Integer:
        return "i4";
    case FieldType::Boolean:
        return "boolean";
    case FieldType::DateTime:
        return "dateTime";
    case FieldType::Time:
        return "time";
    case FieldType::Memo:
        return "bin.hex";
    }
    return {};
}

std::string FieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Text:
        return "String";
    case FieldType::Integer:
        return "Integer";
    case FieldType::Boolean:
        return "Boolean";
    case FieldType::DateTime:
        return "DateTime";
    case FieldType::Time:
        return "Time";
    case FieldType::Memo:
        return "Memo";
    }
    return {};
}

// The subtype checks come before the table lookup. For example, bin.hex with SUBTYPE Text gives
// Memo, while bin.hex with no subtype gives Blob. A code missing from the table is returned as
// written.
std::string FieldTypeName(const PacketField &f) {
    static const std::unordered_map<std::string, std::string> names{
        {"string", "String"},     {"string.uni", "WideString"},
        {"i1", "Shortint"},       {"ui1", "Byte"},
        {"i2", "Smallint"},       {"ui2", "Word"},
        {"i4", "Integer"},        {"ui4", "LongWord"},
        {"i8", "Largeint"},       {"r4", "Single"},
        {"r8", "Float"},          {"fixed", "BCD"},
        {"fixedFMT", "FMTBcd"},   {"boolean", "Boolean"},
        {"date", "Date"},         {"time", "Time"},
        {"dateTime", "DateTime"}, {"SQLdateTime", "TimeStamp"},
        {"bin.hex", "Blob"},      {"nested", "DataSet"},
    };
    if (f.fieldType == "bin.hex") {
        if (f.subType == "Text")
            return "Memo";
        if (f.subType == "WideText")
            return "WideMemo";
        if (f.subType == "Graphics")
            return "Graphic";
    }
    if (f.fieldType == "string" && f.subType == "Fixed")
        return "FixedChar";
    auto it = names.find(f.fieldType);
    return it != names.end() ? it->second : f.fieldType;
}

Packet ReadDataPacket(std::string_view bytes) {
    if (bytes.empty())
        throw StoreError(kMissingPacket);
    pugi::xml_document doc;
    // Minimal parsing keeps attribute values exactly as written (no entity, end-of-line or white-space
    // handling): they are Windows-1252 bytes that UnescapeAttribute decodes.
    pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_minimal, pugi::encoding_utf8);
    // A buffer with no element, such as white space only, reports the missing-packet message
    // rather than a parse error.
    if (parsed.status == pugi::status_no_document_element)
        throw StoreError(kMissingPacket);
    if (!parsed)
        throw StoreError(std::string("Invalid XML data packet: ") + parsed.description() + " at offset " +
                         std::to_string(parsed.offset));
    // The encoding comes from the raw bytes because pugixml was told to treat them as UTF-8
    // without conversion.
    const TextEncoding encoding = DeclaredEncoding(bytes);
    pugi::xml_node root = doc.document_element();
    pugi::xml_node fieldsNode = root.child("METADATA").child("FIELDS");
    if (std::string_view(root.name()) != "DATAPACKET" || !fieldsNode)
        throw StoreError(kMissingPacket);

    Packet packet;
    std::unordered_map<std::string, size_t> byName;
    // A missing or non-numeric WIDTH leaves width at 0. With duplicate attrnames, emplace keeps
    // the first position, so a row's value for that name goes to the first such field.
    for (pugi::xml_node f : fieldsNode.children("FIELD")) {
        PacketField field{Attr(f, "attrname", encoding), Attr(f, "fieldtype", encoding), Attr(f, "SUBTYPE", encoding),
                          0};
        const std::string width = Attr(f, "WIDTH", encoding);
        std::from_chars(width.data(), width.data() + width.size(), field.width);
        byName.emplace(field.name, packet.fields.size());
        packet.fields.push_back(std::move(field));
    }

    std::vector<LoggedRow> rows;
    for (pugi::xml_node r : root.child("ROWDATA").children("ROW")) {
        LoggedRow row;
        // Sizing each row to the field list leaves unnamed fields as empty optionals. Attributes
        // that name no field are dropped.
        row.values.resize(packet.fields.size());
        for (pugi::xml_attribute a : r.attributes()) {
            std::string_view name = a.name();
            if (name == "RowState") {
                const std::string v = UnescapeAttribute(a.value(), encoding);
                // An unparsable RowState leaves 0, so the row is treated as a base row.
                std::from_chars(v.data(), v.data() + v.size(), row.rowState);
                continue;
            }
            auto it = byName.find(std::string(name));
            if (it != byName.end())
                row.values[it->second] = UnescapeAttribute(a.value(), encoding);
        }
        rows.push_back(std::move(row));
    }
    // The presence of the attribute chooses the resolution mode. An empty CHANGE_LOG still passes
    // a non-null list, so modified rows are not folded into their predecessors.
    pugi::xml_attribute log = root.child("METADATA").child("PARAMS").attribute("CHANGE_LOG");
    std::vector<long long> changeLog;
    if (log)
        changeLog = ParseNumbers(log.value());
    packet.rows = ResolveChangeLog(std::move(rows), log ? &changeLog : nullptr);
    return packet;
}

std::string WriteDataPacket(const FieldList &fields, const PacketParams &params, const std::vector<PacketRow> &rows) {
    std::string out = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const FieldDef &f : fields) {
        out += "<FIELD attrname=\"" + EscapeAttribute(f.name) + "\" fieldtype=\"";
        // Kept fields get WIDTH only when it is positive.
        if (!f.keptType.empty()) { // a field of the file that the program does not use: as the file had it
            out += EscapeAttribute(f.keptType) + "\"";
            if (f.storedWidth > 0)
                out += " WIDTH=\"" + std::to_string(f.storedWidth) + "\"";
            if (!f.keptSubType.empty())
                out += " SUBTYPE=\"" + EscapeAttribute(f.keptSubType) + "\"";
            out += "/>";
            continue;
        }
        out += PacketFieldType(f.type) + "\"";
        // Fields of the program's own Text type always get WIDTH, even when it is 0.
        if (f.type == FieldType::Text)
            out += " WIDTH=\"" + std::to_string(f.storedWidth) + "\"";
        if (f.type == FieldType::Memo)
            out += " SUBTYPE=\"Text\"";
        out += "/>";
    }
    out += "</FIELDS><PARAMS";
    // Each parameter becomes an attribute of PARAMS, in list order; only the value goes through
    // EscapeAttribute.
    for (const auto &[name, value] : params)
        out += " " + name + "=\"" + EscapeAttribute(value) + "\"";
    out += "/></METADATA><ROWDATA>";
    for (const PacketRow &row : rows) {
        out += "<ROW";
        // The loop stops at the shorter of the field list and the row, so row values past the last
        // field are not written.
        for (size_t i = 0; i < fields.size() && i < row.size(); ++i)
            if (row[i])
                out += " " + fields[i].name + "=\"" + EscapeAttribute(*row[i]) + "\"";
        out += "/>";
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

} // namespace tarvo::store
