#pragma once
// Loading a table from its data file and writing it back. Fields are matched by name and type; the two
// password fields are kept plain in memory and protected in the file.
#include "store/DataPacket.h"
#include "store/DataTable.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::store {

struct TableFileFormat {
    std::string fileName;                  // "Jobs.xml", ...
    PacketParams params;                   // written into PARAMS
    std::vector<std::string> secretFields; // stored protected
    // A new file is made readable by its owner alone (the file holds secrets).
    bool ownerOnly = false;
};

// Reads and checks the file and returns its current rows in the table's field order; the table's entry
// limits shrink to smaller file widths. Throws StoreError with the engine's messages ("Missing data provider
// or data packet", "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s").
// `plainSecrets` (when given) is set when a secret field was stored in the clear.
std::vector<RowValues> ReadTableFile(const std::filesystem::path &file, DataTable &table, const FieldList &declared,
                                     const TableFileFormat &format, bool *plainSecrets = nullptr);
// The same for the bytes of a file already read.
std::vector<RowValues> ReadTableBytes(std::string_view bytes, DataTable &table, const FieldList &declared,
                                      const TableFileFormat &format, bool *plainSecrets = nullptr);

// The whole packet for the table's stored rows (current rows only, passwords protected).
std::string EncodeTableFile(const DataTable &table, const TableFileFormat &format);

// Writes atomically; throws StoreError "Cannot create file \"<path>\". <reason>" and leaves the old file.
void WriteTableFile(const std::filesystem::path &file, const std::string &bytes, bool ownerOnly = false);

} // namespace tarvo::store
