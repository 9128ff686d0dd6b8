#include "store/TableFile.h"

#include "platform/AtomicFile.h"
#include "platform/SecretBox.h"
#include "store/PacketValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tarvo::store {
namespace {

bool IsSecret(const TableFileFormat &format, const std::string &field) {
    return std::find(format.secretFields.begin(), format.secretFields.end(), field) != format.secretFields.end();
}

std::string ReadAll(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw StoreError("Cannot open file \"" + file.string() + "\". " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw StoreError("Cannot read file \"" + file.string() + "\". " + std::strerror(errno));
    return bytes;
}

} // namespace

std::vector<RowValues> ReadTableFile(const std::filesystem::path &file, DataTable &table, const FieldList &declared,
                                     const TableFileFormat &format, bool *plainSecrets) {
    return ReadTableBytes(ReadAll(file), table, declared, format, plainSecrets);
}

std::vector<RowValues> ReadTableBytes(std::string_view bytes, DataTable &table, const FieldList &declared,
                                      const TableFileFormat &format, bool *plainSecrets) {
    Packet packet = ReadDataPacket(bytes);

    // Each declared field must be in the file with a compatible type.
    std::vector<int> source(declared.size(), -1);
    for (size_t i = 0; i < declared.size(); ++i) {
        const FieldDef &def = declared[i];
        auto it = std::find_if(packet.fields.begin(), packet.fields.end(),
                               [&](const PacketField &f) { return f.name == def.name; });
        if (it == packet.fields.end())
            throw StoreError("Field '" + def.name + "' not found");
        const std::string expecting = FieldTypeName(def.type), actual = FieldTypeName(*it);
        if (expecting != actual)
            throw StoreError("Type mismatch for field '" + def.name + "', expecting: " + expecting +
                             " actual: " + actual);
        source[i] = static_cast<int>(it - packet.fields.begin());
    }

    std::vector<RowValues> rows;
    rows.reserve(packet.rows.size());
    for (PacketRow &packetRow : packet.rows) {
        RowValues values(declared.size());
        for (size_t i = 0; i < declared.size(); ++i) {
            std::optional<std::string> &text = packetRow[static_cast<size_t>(source[i])];
            if (!text || text->empty())
                continue;
            if (IsSecret(format, declared[i].name)) {
                if (plainSecrets && !platform::IsProtectedSecret(*text))
                    *plainSecrets = true;
                try {
                    *text = platform::UnprotectSecret(*text);
                } catch (const std::exception &) {
                    // Protected with a key we do not have: kept as stored, written back unchanged.
                }
            }
            values[i] = DecodePacketValue(declared[i], *text);
        }
        rows.push_back(std::move(values));
    }

    // A smaller stored width in the file lowers the entry limit; a larger one leaves it.
    for (size_t i = 0; i < declared.size(); ++i) {
        int limit = declared[i].entryLimit;
        const int width = packet.fields[static_cast<size_t>(source[i])].width;
        if (declared[i].type == FieldType::Text && width > 0 && width < limit)
            limit = width;
        table.SetEntryLimit(static_cast<int>(i), limit);
    }
    return rows;
}

std::string EncodeTableFile(const DataTable &table, const TableFileFormat &format) {
    const FieldList &fields = table.Fields();
    std::vector<PacketRow> rows;
    for (const RowValues &values : table.PhysicalRows()) {
        PacketRow row(fields.size());
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
            if (IsNullValue(values[i]))
                continue;
            std::string text = EncodePacketValue(fields[i].type, values[i]);
            if (IsSecret(format, fields[i].name) && !platform::IsProtectedSecret(text)) {
                try {
                    text = platform::ProtectSecret(text);
                } catch (const std::exception &e) {
                    throw StoreError("Cannot protect the password of field '" + fields[i].name + "'. " + e.what());
                }
            }
            row[i] = std::move(text);
        }
        rows.push_back(std::move(row));
    }
    return WriteDataPacket(fields, format.params, rows);
}

void WriteTableFile(const std::filesystem::path &file, const std::string &bytes, bool ownerOnly) {
    try {
        platform::WriteFileAtomically(
            file, bytes, ownerOnly ? platform::NewFileAccess::OwnerOnly : platform::NewFileAccess::Default);
    } catch (const std::system_error &e) {
        throw StoreError("Cannot create file \"" + file.string() + "\". " + e.code().message());
    } catch (const std::exception &e) {
        throw StoreError("Cannot create file \"" + file.string() + "\". " + e.what());
    }
}

} // namespace tarvo::store
