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
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegularFile.h"

namespace tarvo::zip {

struct TReuseEntry {
    std::string name;             // stored name (UTF-8)
    std::string source;           // the source's full path; empty when it is "/" followed by the stored name
    platform::FileIdentity state; // of the source when it was read
    uint32_t crc32 = 0;           // of the uncompressed data
    uint64_t localHeaderOffset = 0;
    uint64_t compressedSize = 0;
    uint32_t dataCrc32 = 0; // of the compressed bytes as they lie in the archive
    std::string SourcePath() const { return source.empty() ? "/" + name : source; }
};

struct TReuseRecord {
    std::string key;                 // what the record belongs to (a job and its file entry)
    std::string archive;             // the archive's full path
    platform::FileIdentity identity; // the archive's, once written and checked
    uint32_t generation = 0;         // counts the records written for the key: the rolling re-read's turn
    std::vector<TReuseEntry> entries;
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
