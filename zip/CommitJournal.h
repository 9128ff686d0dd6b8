#pragma once
// The commit journal: a file beside the archive ("<archive>.journal"), complete and on the disk before a commit
// changes the first byte of the archive, removed only once the new end record is on the disk. It tells what the
// archive was: its length, where the commit starts writing, and the bytes from there to the old end (held in
// the journal itself, or in the saved tail it names, a file in the archive's own folder that is created only
// after the journal names it). A commit cut short by a kill or a power failure is rolled back from it by the
// next open of the archive, or by RecoverCommitJournals; an archive that was being created is removed.
//
// A journal is the program's own or nothing. It is authenticated with a key of the user's own (HMAC-SHA-256
// under a key derived from the password protection's key) and bound to its place: the archive's name, the
// folder's and its own identity (device and inode), and the archive's identity when the archive existed.
// A journal that fails any check is left as it is and reported; nothing it names is read or removed.
//
// A journal is rolled back only when abandoned: its writer holds a lock on it (platform/FileLock.h) from
// before it is visible under its name until it is removed, and the kernel drops the lock when the writer dies.
// A journal is written under a temporary name of its process and linked into place when complete, so a
// journal that exists is always whole. Every file written here is readable by its owner alone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileLock.h"
#include "zip/Stream.h"

namespace tarvo::zip {

struct TCommitJournal {
    bool newArchive = false; // the archive did not exist before the journal: rolling back removes it
    uint64_t oldSize = 0;
    uint64_t writeStart = 0;
    std::string tailName; // the saved tail (NewTailName), in the archive's folder, holding the bytes from
                          // writeStart to oldSize; empty: the journal holds them
};

std::filesystem::path CommitJournalPath(const std::filesystem::path &archive);
// A fresh name for the saved tail of a commit of `archive` ("FC<pid>-<random>.<archive's name>.tmp").
std::string NewSavedTailName(const std::filesystem::path &archive);
// Creates the saved tail named by the journal (new, owner-only, no link followed) and returns the lock its
// writer holds on it while it lives. Raises std::system_error.
platform::FileLock CreateSavedTail(const std::filesystem::path &archive, const std::string &tailName);

// Writes the journal of `archive`. Without a tail name the bytes from journal.writeStart to journal.oldSize
// are read from `archiveStream` into the journal. `durable`: the journal and its name are synced to the disk.
// Returns the lock on the journal, to be held until RemoveCommitJournal. Raises std::system_error (the
// journal's path in the message; EEXIST when a journal is already there), or std::runtime_error when the
// user's key cannot be had, and leaves nothing behind.
platform::FileLock WriteCommitJournal(const std::filesystem::path &archive, const TCommitJournal &journal,
                                      Stream *archiveStream, bool durable);
// Syncs the entries of the archive's folder to the disk (a file created, renamed or removed there). Never fails.
void SyncArchiveFolder(const std::filesystem::path &archive);
// Removes the journal (after the archive's new state, or its old one, is on the disk). Never fails.
void RemoveCommitJournal(const std::filesystem::path &archive, bool durable);

bool HasPendingCommitJournal(const std::filesystem::path &archive);

enum class JournalRecovery {
    None,       // no journal
    RolledBack, // the archive is again what it was before the interrupted commit, or removed if it was new
    Busy,       // a living process holds the journal or the archive: its commit is running, not interrupted
    Refused,    // the journal is not this program's own for this archive and user: left as it is
};
// Rolls back the interrupted commit of `archive`, then removes the temporary files dead processes left for
// it. `refusal` receives, for Refused, what is wrong (Portuguese). Raises std::runtime_error when the old bytes
// are gone (the saved tail was deleted): the journal is then kept and the archive left as it is.
JournalRecovery RecoverCommitJournal(const std::filesystem::path &archive, std::string *refusal = nullptr);

// RecoverCommitJournal for every archive of `folder` (not of its subfolders) with a journal or temporary
// files. Returns one line for each archive rolled back or removed, each journal refused, each leftover removed
// and each archive that could not be rolled back, in Portuguese, for the run log.
std::vector<std::string> RecoverCommitJournals(const std::filesystem::path &folder);

// The log line for a journal refused with `refusal`.
std::string RefusedJournalLine(const std::filesystem::path &archive, const std::string &refusal);

} // namespace tarvo::zip
