#pragma once
// Reads one entry's data back: its local header (only for where the data starts; a local header whose time or
// other fields differ from the directory is no obstacle), then the data, inflated with ISA-L, handed in blocks
// to a sink, with size and CRC-32 compared with the directory's at the end. A sink sees every byte before the
// verdict: it must keep what it got aside until the verdict says the entry is whole.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zip/StoredEntries.h"
#include "zip/Stream.h"

namespace tarvo::zip {

enum class EntryReadResult {
    Ok,
    BadLocalHeader,    // no local header at the entry's offset, or its data would lie past the entries' area
    BadCompressedData, // the deflate data is damaged or cut
    WrongSize,         // the data gives another size than recorded
    WrongCrc,          // the data's CRC-32 is not the recorded one
    UnsupportedMethod, // neither stored nor deflate
    Encrypted,
    SinkRefused, // the sink returned false (it could not write)
};

// The reason, in Portuguese, for the log ("dados danificados", "CRC-32 diferente", ...).
std::string EntryReadText(EntryReadResult result);

// The buffers and inflate tables one reader uses for entry after entry: made fresh for each entry they would
// cost more than inflating a small file.
class EntryScratch {
public:
    EntryScratch();
    ~EntryScratch();
    EntryScratch(const EntryScratch &) = delete;
    EntryScratch &operator=(const EntryScratch &) = delete;

private:
    friend EntryReadResult ReadEntryData(Stream &, const StoredEntry &, uint64_t,
                                         const std::function<bool(const char *, size_t)> &, EntryScratch &);
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// `sink(bytes, count)` returns false to stop. `dataEnd` bounds the data (TStoredEntries::dataEnd). Throws
// std::system_error when the medium fails.
EntryReadResult ReadEntryData(Stream &stream, const StoredEntry &entry, uint64_t dataEnd,
                              const std::function<bool(const char *, size_t)> &sink, EntryScratch &scratch);

} // namespace tarvo::zip
