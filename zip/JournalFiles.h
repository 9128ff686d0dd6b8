#pragma once
// The files the archiver keeps beside an archive while it changes it (the journal, its temporary form, the
// saved tail), their names, and the checks that prove such a file is this program's own before anything in it
// is believed or anything is removed: it lies in the archive's folder under the expected name, it is a
// regular file (no link is followed), and it belongs to this user. Temporary names carry the process id and a
// random part, so a process recognises the leftovers of a dead one and never takes another's.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::zip {

struct TFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const TFileIdentity &) const = default;
};

// The archive's folder, held open: every file beside the archive is reached through it (openat), so a folder
// renamed or replaced meanwhile is never mixed up with it.
class ArchiveFolder {
public:
    // Raises std::system_error (the folder's path in the message) when it cannot be opened.
    explicit ArchiveFolder(const std::filesystem::path &folder);
    ~ArchiveFolder();
    ArchiveFolder(const ArchiveFolder &) = delete;
    ArchiveFolder &operator=(const ArchiveFolder &) = delete;

    int Fd() const { return fd_; }
    const std::filesystem::path &Path() const { return path_; }
    TFileIdentity Identity() const { return identity_; }
    // The identity of the file now under `name` (a link is not followed); false when there is none.
    bool IdentityOf(const std::string &name, TFileIdentity &identity) const;
    // Syncs the folder's entries to the disk (after files were created, renamed or removed).
    void Sync() const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    TFileIdentity identity_;
};

// Opens `name` in `folder` with `flags` (plus O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC) and checks that it is a
// regular file of this user. Returns the descriptor; -1 with `problem` empty when there is no such file, or
// -1 with `problem` saying in Portuguese what is wrong with it (it is then left as it is).
int OpenOwnFile(const ArchiveFolder &folder, const std::string &name, int flags, std::string &problem,
                TFileIdentity *identity = nullptr);

std::string JournalName(const std::string &archiveName);
// "<archive>.journal.<pid>-<random>.new": the journal while it is written.
std::string NewJournalTempName(const std::string &archiveName);
// "FC<pid>-<random>.<archive>.tmp": the saved tail of one commit.
std::string NewTailName(const std::string &archiveName);
bool IsTailNameOf(const std::string &tailName, const std::string &archiveName);

// What a file name in a destination folder is to the archiver: the journal or a temporary file of some
// archive (archiveName set), or nothing of its own.
struct JournalFileName {
    enum class Kind { Other, Journal, JournalTemp, Tail } kind = Kind::Other;
    std::string archiveName;
    long pid = 0; // temporary files: the process that made it
};
JournalFileName ClassifyJournalFileName(const std::string &fileName);

// Removes the temporary files of `archiveName` that a process left when it died: its own kind of name, a
// regular file of this user, no lock held on it and its process gone. Returns the names removed.
std::vector<std::string> RemoveDeadLeftovers(const ArchiveFolder &folder, const std::string &archiveName);

} // namespace tarvo::zip
