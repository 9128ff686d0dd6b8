#pragma once
// Loading a table from its data file and writing it back. Fields are matched by name and type; the two
// password fields are kept plain in memory and protected in the file.
#include "platform/RegularFile.h"
#include "store/DataPacket.h"
#include "store/DataTable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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

// The largest data file the program reads: a bigger one is refused with its reason, not loaded into memory.
constexpr uint64_t kMaxDataFileBytes = 64ull * 1024 * 1024;

// The bytes of a data file, read without following a link in its place and without blocking (only a regular
// file of at most kMaxDataFileBytes is read). Throws StoreError: the refusal's reason as the message ("é um link
// simbólico ...", "não é um arquivo comum ...", "tem mais que 64 MiB ..."), or "Cannot open file ...".
std::string ReadDataFile(const std::filesystem::path &file);

// Reads and checks the bytes of a data file and returns its current rows in the table's field order; the table's
// entry limits shrink to smaller file widths. Throws StoreError with the engine's messages ("Missing data provider
// or data packet", "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s").
// `plainSecrets` (when given) is set when a secret field was stored in the clear.
std::vector<RowValues> ReadTableBytes(std::string_view bytes, DataTable &table, const FieldList &declared,
                                      const TableFileFormat &format, bool *plainSecrets = nullptr);

// The whole packet for the table's stored rows (current rows only, passwords protected).
std::string EncodeTableFile(const DataTable &table, const TableFileFormat &format);

// Writes atomically; throws StoreError "Cannot create file \"<path>\". <reason>" and leaves the old file.
// `beforeRename`: see platform::WriteFileAtomically.
void WriteTableFile(const std::filesystem::path &file, const std::string &bytes, bool ownerOnly = false,
                    const std::function<void()> &beforeRename = {});

} // namespace tarvo::store
