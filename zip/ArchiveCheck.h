#pragma once
// Reads a finished archive back and checks it whole: the end records and the central directory parse and
// agree with each other, every entry's local header agrees with its directory record, and every entry's data
// inflates to its recorded size with a matching CRC-32. Nothing is repaired. What the common readers pass over
// is a warning, not a fault: bytes after the end record or a comment length that runs past the file, extra
// fields padded for alignment, end records whose classic fields all hold the Zip64 markers, a local header whose
// time or date differs from its directory record. The first fault found (in file order of the entries) is
// reported.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/NameEncoding.h"
#include "zip/Stream.h"

namespace tarvo::zip {

enum class CheckProblem {
    None,
    // The archive cannot be read at all, or holds entries this check cannot read (not a verdict of damage).
    CannotOpen,        // opening failed: systemError
    ReadError,         // the medium refused a read: systemError
    UnsupportedMethod, // an entry compressed with another method than stored or deflate: value
    Encrypted,         // an encrypted entry
    // Faults of the archive's structure (no entry named).
    NoEndRecord,     // no end of central directory record ends the file (a cut file, or not an archive)
    BadZip64Records, // Zip64 end records missing or unreadable where the end record calls for them
    BadDirectory,    // the central directory does not parse, or its size, offset or count disagree
    // Faults of one entry (entryName names it).
    EntryOutsideData,  // its local header or data lies outside the entries' area, or overlaps the next entry
    BadLocalHeader,    // no local header signature at the entry's offset, or the header is cut
    HeaderDisagrees,   // a local header field differs from the directory record: field
    BadCompressedData, // the deflate data is damaged or does not end where the entry ends
    WrongSize,         // the data gives another size than recorded: expected, actual
    WrongCrc,          // the data's CRC-32 is not the recorded one: expected, actual
};

// The local header field that disagrees with the directory record.
enum class HeaderField { None, Version, Flags, Method, Time, Date, Crc, CompressedSize, UncompressedSize, Name };

// A harmless irregularity: the archive reads back whole all the same.
enum class CheckWarningKind {
    BytesAfterEnd,    // bytes follow the end record and its comment: value (how many)
    CommentPastEnd,   // the comment length runs past the end of the file: value (the bytes missing)
    PaddedExtraField, // the extra fields of the entry's directory record end in padding
    LocalTimeDiffers, // the local header's time or date is not the directory record's
};

struct CheckWarning {
    CheckWarningKind kind = CheckWarningKind::BytesAfterEnd;
    std::string entryName; // empty for warnings about the whole archive
    uint64_t value = 0;
};

struct ArchiveCheckResult {
    CheckProblem problem = CheckProblem::None;
    uint64_t entries = 0;  // entries in the directory (once it was read)
    uint64_t files = 0;    // of them, entries that are not folders
    std::string entryName; // the faulty entry's stored name (UTF-8); empty for faults of the whole archive
    HeaderField field = HeaderField::None;
    uint64_t expected = 0, actual = 0;  // WrongSize, WrongCrc
    uint32_t value = 0;                 // UnsupportedMethod: the method
    int systemError = 0;                // CannotOpen, ReadError: errno
    std::vector<CheckWarning> warnings; // in file order

    bool Valid() const { return problem == CheckProblem::None; }
    // True when no verdict could be reached (the archive may be sound or not).
    bool Unreadable() const {
        return problem == CheckProblem::CannotOpen || problem == CheckProblem::ReadError ||
               problem == CheckProblem::UnsupportedMethod || problem == CheckProblem::Encrypted;
    }
    bool Damaged() const { return !Valid() && !Unreadable(); }
};

// An entry whose bytes were copied from an archive that passed this check before: its local header is
// checked against the directory as for every entry, but its data by the CRC-32 of its compressed bytes, which
// must be the ones that passed then, instead of being inflated again.
struct TCopiedEntry {
    uint64_t localHeaderOffset = 0;
    uint32_t dataCrc32 = 0;
};

// Checks the archive in the stream (read only; the position is left anywhere). `copied`: sorted by offset.
ArchiveCheckResult CheckArchive(Stream &stream, const NameEncoding &encoding = {},
                                const std::vector<TCopiedEntry> &copied = {});

// Checks an archive file. With `fromDisk`, a just-written archive is read back from the disk and not from
// memory where the system allows it: with direct reads, or else with its pages flushed and dropped from the
// page cache first (posix_fadvise DONTNEED). Pages a check reads through the cache are dropped afterwards, so a
// check does not crowd the cache. The entries are checked in contiguous runs on up to one thread per core (at
// most four), each reading its run front to back; the verdict is the one a single pass gives.
ArchiveCheckResult CheckArchiveFile(const std::filesystem::path &archive, bool fromDisk = true,
                                    const NameEncoding &encoding = {}, const std::vector<TCopiedEntry> &copied = {});

} // namespace tarvo::zip
