#pragma once
// The commit journal: a file beside the archive ("<archive>.journal"), complete and on the disk before a commit
// changes the first byte of the archive, removed only once the new end record is on the disk. It tells what the
// archive was: its length, where the commit starts writing, and the bytes from there to the old end (held in
// the journal itself, or in the saved tail whose path it names). A commit cut short by a kill or a power
// failure is rolled back from it by the next open of the archive, or by RecoverCommitJournals; an archive
// that was being created is removed.
//
// A journal is written under a temporary name ("<archive>.journal.new") and renamed when complete, so a
// journal that exists is always whole. Every file written here is readable by its owner alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/Stream.h"

namespace tarvo::zip {

struct TCommitJournal {
    bool newArchive = false; // the archive did not exist before the journal: rolling back removes it
    uint64_t oldSize = 0;
    uint64_t writeStart = 0;
    std::filesystem::path tailPath; // the saved tail holding the bytes from writeStart to oldSize, or empty
};

std::filesystem::path CommitJournalPath(const std::filesystem::path &archive);

// Writes the journal of `archive`. Without a tail path the bytes from journal.writeStart to journal.oldSize
// are read from `archiveStream` into the journal. `durable`: the journal and its name are synced to the disk.
// Raises std::system_error (the journal's path in the message) and leaves no journal behind.
void WriteCommitJournal(const std::filesystem::path &archive, const TCommitJournal &journal, TStream *archiveStream,
                        bool durable);
// Removes the journal (after the archive's new state, or its old one, is on the disk). Never fails.
void RemoveCommitJournal(const std::filesystem::path &archive, bool durable);

bool HasPendingCommitJournal(const std::filesystem::path &archive);

enum class TJournalRecovery {
    None,       // no journal (a half-written one, which never described a change, is removed)
    RolledBack, // the archive is again what it was before the interrupted commit, or removed if it was new
    Busy,       // another writer holds the archive open: its commit is running, not interrupted
};
// Rolls back the interrupted commit of `archive`. Raises std::runtime_error when the old bytes are gone (the
// saved tail was deleted): the journal is then kept and the archive left as it is.
TJournalRecovery RecoverCommitJournal(const std::filesystem::path &archive);

// RecoverCommitJournal for every journal in `folder` (not in its subfolders). Returns one line for each
// archive rolled back or removed and for each that could not be, in Portuguese, for the run log.
std::vector<std::string> RecoverCommitJournals(const std::filesystem::path &folder);

} // namespace tarvo::zip
