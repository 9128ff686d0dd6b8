/*
 * Loads and saves a table's data file. Reading caps the file's size, parses the packet and pairs
 * each declared field with the file column of the same name and type. Columns the table does not
 * declare are kept as text after the declared ones, and secret fields are unprotected before their
 * values are decoded. Duplicate keys are then refused, and only after that are the kept fields,
 * the file's column order and the entry limits handed to the table. Encoding walks the same column
 * order, protecting secrets again, and the write replaces the file atomically, turning each error
 * into a StoreError.
 */
#include "store/TableFile.h"

#include "platform/AtomicFile.h"
#include "platform/SecretBox.h"
#include "store/PacketValues.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <system_error>

namespace tarvo::store {
namespace {

// Two rows with the same key would make every later post of the table fail with a bare "Key violation.": the
// file is refused at load, naming the file and the key.
void CheckUniqueKey(const DataTable &table, const std::vector<RowValues> &rows, const TableFileFormat &format) {
    // A negative index means the table has no unique field, so there is nothing to check.
    const int key = table.UniqueField();
    if (key < 0)
        return;
    std::set<int32_t> seen;
    for (const RowValues &row : rows) {
        const Value &value = row[static_cast<size_t>(key)];
        // Empty keys are skipped, so any number of rows may leave the key empty.
        if (!std::holds_alternative<int32_t>(value))
            continue;
        const int32_t id = std::get<int32_t>(value);
        // insert reports false when the id was already seen, which means the second row carrying
        // it.
        if (!seen.insert(id).second)
            throw StoreError("Key violation. " + format.fileName + " tem mais de uma linha com " +
                             table.Fields()[static_cast<size_t>(key)].name + " " + std::to_string(id) +
                             "; corrija o arquivo (cada identificador deve aparecer uma vez).");
    }
}

bool IsSecret(const TableFileFormat &format, const std::string &field) {
    return std::find(format.secretFields.begin(), format.secretFields.end(), field) != format.secretFields.end();
}

} // namespace

std::string ReadDataFile(const std::filesystem::path &file) {
    try {
        // The read is capped at kMaxDataFileBytes; both a refusal and an OS error become a
        // StoreError that names the cause.
        return platform::ReadRegularFile(file, kMaxDataFileBytes);
    } catch (const platform::RefusedFile &e) {
        throw StoreError(e.what());
    } catch (const std::system_error &e) {
        throw StoreError("Cannot open file \"" + file.string() + "\". " + e.code().message());
    }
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
        // Types are compared by name, which is how a declared FieldType is matched against the
        // file's field and subtype attributes.
        const std::string expecting = FieldTypeName(def.type), actual = FieldTypeName(*it);
        if (expecting != actual)
            throw StoreError("Type mismatch for field '" + def.name + "', expecting: " + expecting +
                             " actual: " + actual);
        // source maps each declared field to its column in the file; a file that repeats a name is
        // matched to the first such column.
        source[i] = static_cast<int>(it - packet.fields.begin());
    }

    // The file's other fields are kept after the declared ones, their values as the file's text.
    FieldList kept;
    std::vector<int> keptSource;
    // fileOrder gives, for each file column, its index among the table's fields. With file columns
    // [A, X, B] and declared [B, A], source is [2, 0] and fileOrder becomes [1, 2, 0], because the
    // undeclared X is numbered after both declared fields.
    std::vector<int> fileOrder(packet.fields.size(), -1);
    for (size_t i = 0; i < declared.size(); ++i)
        fileOrder[static_cast<size_t>(source[i])] = static_cast<int>(i);
    for (size_t f = 0; f < packet.fields.size(); ++f) {
        if (fileOrder[f] >= 0)
            continue;
        const PacketField &field = packet.fields[f];
        fileOrder[f] = static_cast<int>(declared.size() + kept.size());
        // A kept field is plain text with no entry limit, and it carries the file's width and type
        // attributes so it can be written back as it came.
        kept.push_back({field.name, FieldType::Text, field.width, std::numeric_limits<int>::max(), field.fieldType,
                        field.subType});
        keptSource.push_back(static_cast<int>(f));
    }

    std::vector<RowValues> rows;
    rows.reserve(packet.rows.size());
    for (PacketRow &packetRow : packet.rows) {
        RowValues values(declared.size() + kept.size());
        for (size_t k = 0; k < kept.size(); ++k) {
            std::optional<std::string> &text = packetRow[static_cast<size_t>(keptSource[k])];
            // Empty text is left null, the same as a missing attribute.
            if (text && !text->empty())
                values[declared.size() + k] = std::move(*text);
        }
        for (size_t i = 0; i < declared.size(); ++i) {
            std::optional<std::string> &text = packetRow[static_cast<size_t>(source[i])];
            if (!text || text->empty())
                continue;
            if (IsSecret(format, declared[i].name)) {
                // plainSecrets is raised when any stored secret is not in protected form, so the
                // caller learns of it.
                if (plainSecrets && !platform::IsProtectedSecret(*text))
                    *plainSecrets = true;
                try {
                    *text = platform::UnprotectSecret(*text);
                } catch (const std::exception &) {
                    // Protected with a key we do not have: kept as stored, written back unchanged.
                }
            }
            // A value that does not fit its declared type throws StoreError here, which refuses
            // the whole file.
            values[i] = DecodePacketValue(declared[i], *text);
        }
        rows.push_back(std::move(values));
    }
    // The duplicate-key check runs before the table is changed, so a refused file leaves the kept
    // fields and limits as they were.
    CheckUniqueKey(table, rows, format);
    table.KeepFileFields(std::move(kept), std::move(fileOrder));

    // A smaller stored width in the file lowers the entry limit; a larger one leaves it.
    for (size_t i = 0; i < declared.size(); ++i) {
        // With a declared limit of 100 and a stored width of 40 the limit becomes 40; a width of 0
        // or 120 leaves it at 100.
        int limit = declared[i].entryLimit;
        const int width = packet.fields[static_cast<size_t>(source[i])].width;
        if (declared[i].type == FieldType::Text && width > 0 && width < limit)
            limit = width;
        table.SetEntryLimit(static_cast<int>(i), limit);
    }
    return rows;
}

std::string EncodeTableFile(const DataTable &table, const TableFileFormat &format) {
    // In the file's own field order when the table was loaded from one, else in the table's.
    std::vector<int> order = table.FileOrder();
    // Without a file order, for example a table that was never loaded from a file, the fields are
    // written in the table's own order.
    if (order.empty()) {
        for (size_t i = 0; i < table.Fields().size(); ++i)
            order.push_back(static_cast<int>(i));
    }
    FieldList fields;
    for (int i : order)
        fields.push_back(table.Fields().at(static_cast<size_t>(i)));
    std::vector<PacketRow> rows;
    for (const RowValues &stored : table.PhysicalRows()) {
        PacketRow row(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) {
            const size_t from = static_cast<size_t>(order[i]);
            // A null value, or a row shorter than this column, is written with no attribute.
            if (from >= stored.size() || IsNullValue(stored[from]))
                continue;
            std::string text = EncodePacketValue(fields[i].type, stored[from]);
            // Text that is already protected is written as it stands, including a secret that
            // could not be unprotected at load.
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
    // format.params supplies the packet's parameter attributes alongside the fields and rows.
    return WriteDataPacket(fields, format.params, rows);
}

void WriteTableFile(const std::filesystem::path &file, const std::string &bytes, bool ownerOnly,
                    const std::function<void()> &beforeRename) {
    try {
        // ownerOnly asks for owner-only access on the new file, and beforeRename runs before the
        // rename that puts the file in place.
        platform::WriteFileAtomically(file, bytes,
                                      ownerOnly ? platform::NewFileAccess::OwnerOnly : platform::NewFileAccess::Default,
                                      beforeRename);
    } catch (const std::system_error &e) {
        // std::system_error must be caught before std::exception, which it derives from, so that
        // the OS error message is used.
        throw StoreError("Cannot create file \"" + file.string() + "\". " + e.code().message());
    } catch (const std::exception &e) {
        throw StoreError("Cannot create file \"" + file.string() + "\". " + e.what());
    }
}

} // namespace tarvo::store
