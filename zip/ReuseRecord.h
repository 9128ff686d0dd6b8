#pragma once
// The record of what an archive holds, kept so that the next archive of the same files can copy the entries of
// unchanged files instead of reading and compressing them again. For every stored file: its stored name and
// source, the state of the source when it was read (size, modification and status-change times in
// nanoseconds, inode and device), the entry's CRC-32, where its local header lies and how long its compressed
// data is, and the CRC-32 of those compressed bytes; and the archive's own identity, so a record is never
// believed for an archive that was replaced, cut or rewritten since.
//
// The record is believed for copying bytes, so it is this program's own or nothing: authenticated with a key of
// the user's own (HMAC-SHA-256 under platform::DeriveUserKey), bound to the key it was written for (the job and
// its file entry), read from a regular file only (no link followed) and only up to kMaxRecordBytes. A missing,
// damaged, foreign or oversized record is refused with its reason, and then nothing is reused.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegularFile.h"

namespace tarvo::zip {

// One entry of a record, as read from it: the names point into the record's own bytes and are valid while the
// record lives unchanged.
struct TReuseEntry {
    std::string_view name;        // stored name (UTF-8)
    std::string_view source;      // the source's full path; empty when it is "/" followed by the stored name
    platform::FileIdentity state; // of the source when it was read
    uint32_t crc32 = 0;           // of the uncompressed data
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint32_t dataCrc32 = 0; // of the compressed bytes as they lie in the archive
    std::string SourcePath() const { return source.empty() ? "/" + std::string(name) : std::string(source); }
};

// The entries of a record, compact: a record describes an archive of a backup, an entry per file (100,000 and
// more), and lives through the whole commit of the next one. Each entry is a record of fixed size, its names in
// one buffer shared by all.
class ReuseEntries {
public:
    size_t size() const { return fixed_.size(); }
    bool empty() const { return fixed_.empty(); }
    // Room for `count` entries whose names take `nameBytes` in all.
    void reserve(size_t count, size_t nameBytes = 0);
    // Copies the entry, its names too. Throws std::length_error for a name of more than 65,535 bytes.
    void push_back(const TReuseEntry &entry);
    TReuseEntry operator[](size_t index) const;

    class const_iterator {
    public:
        using value_type = TReuseEntry;
        using difference_type = std::ptrdiff_t;
        const_iterator(const ReuseEntries &entries, size_t index) : entries_(&entries), index_(index) {}
        TReuseEntry operator*() const { return (*entries_)[index_]; }
        const_iterator &operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return index_ == other.index_; }

    private:
        const ReuseEntries *entries_;
        size_t index_;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

private:
    struct Fixed {
        platform::FileIdentity state;
        uint64_t localHeaderOffset = 0;
        uint64_t compressedSize = 0;
        uint32_t crc32 = 0;
        uint32_t dataCrc32 = 0;
        uint64_t namesAt = 0; // the name, then the source, in names_
        uint16_t nameSize = 0;
        uint16_t sourceSize = 0;
    };
    std::vector<Fixed> fixed_;
    std::string names_;
};

struct TReuseRecord {
    std::string key;                 // what the record belongs to (a job and its file entry)
    std::string archive;             // the archive's full path
    platform::FileIdentity identity; // the archive's, once written and checked
    uint32_t generation = 0;         // counts the records written for the key: the rolling re-read's turn
    ReuseEntries entries;
};

// A record is refused beyond this size (1,000,000 files of long names fit well within it).
inline constexpr uint64_t kMaxRecordBytes = uint64_t(256) << 20;

// The record's bytes, authenticated. Throws std::runtime_error when the user's key cannot be had.
std::string EncodeReuseRecord(const TReuseRecord &record);
// Decodes and authenticates `bytes` as the record for `key`; nullopt with `refusal` (Portuguese) otherwise.
std::optional<TReuseRecord> DecodeReuseRecord(std::string_view bytes, const std::string &key, std::string &refusal);

// Reads the record file for `key`. nullopt with the reason in `refusal` (empty when there is no record at all).
std::optional<TReuseRecord> ReadReuseRecord(const std::filesystem::path &file, const std::string &key,
                                            std::string &refusal);
// Writes the record file atomically, readable by its owner alone. Throws std::system_error or std::runtime_error.
void WriteReuseRecord(const std::filesystem::path &file, const TReuseRecord &record);

} // namespace tarvo::zip
