#pragma once
// The entries of an existing archive, read from its end records and central directory alone (never the data),
// for listing and restoring. Written for archives of any writer: what the common readers accept is accepted
// here, and each harmless irregularity is named as a warning (bytes after the end record, a comment length that
// runs past the file, classic end fields all at the Zip64 markers, extra fields padded for alignment). Only a
// directory that cannot be found or parsed is refused.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zip/NameEncoding.h"
#include "zip/Stream.h"

namespace tarvo::zip {

struct StoredEntry {
    std::string name; // decoded as the reader decodes it (Unicode name field, UTF-8 flag, else the code page)
    std::string rawName;
    uint16_t versionMadeBy = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderPosition = 0; // in the file, any prefix counted
    uint32_t externalAttributes = 0;
    std::optional<int64_t> unixModified; // seconds since 1970 from an extended timestamp field (other writers)

    bool IsFolder() const { return (!name.empty() && name.back() == '/') || (externalAttributes & 0x10) != 0; }
    // The Unix mode of an entry made on a Unix host (the high 16 bits of its attributes), if it has one.
    std::optional<uint32_t> UnixMode() const;
};

struct TStoredEntries {
    std::vector<StoredEntry> entries;  // in directory order
    uint64_t dataEnd = 0;              // where the central directory starts: no entry's data lies beyond
    std::vector<std::string> warnings; // harmless irregularities, in Portuguese, for the log
};

// The reason a directory cannot be read, in Portuguese.
struct DirectoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws DirectoryError when there is no directory to read, std::system_error when the medium fails.
// The directory read is bounded (1 GiB, and no more records than fit in it).
TStoredEntries ReadStoredEntries(Stream &stream, const NameEncoding &encoding = {});

} // namespace tarvo::zip
