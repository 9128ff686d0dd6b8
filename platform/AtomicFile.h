#pragma once
// Every file the program rewrites is written to a temporary file in the same folder, flushed, and renamed
// over the old one, so a crash never leaves half a file.
//
// The temporary is named ".<name>.tmp.<pid>.<16 hex digits>" and its writer holds an flock on it until the
// rename, so a later start tells the leftovers of a dead process (its pid gone and the lock free) from the work
// of a living one and removes them (RemoveAbandonedTemporaries).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::platform {

// Writes all the bytes to an open descriptor, going on after short writes and EINTR; false on an error
// (errno tells which).
bool WriteAll(int fd, std::string_view bytes);

// Who may read a file that does not exist yet: Default leaves it to the umask, as for any new file; OwnerOnly
// makes it readable and writable by its owner alone (0600) whatever the umask. A file that is replaced keeps
// the mode it has either way.
enum class NewFileAccess { Default, OwnerOnly };

// Whether the write reaches the disk before WriteFileAtomically returns: Durable flushes the file before the
// rename and the folder after it; NotDurable leaves both to the system, for a file whose loss after a crash
// costs nothing and whose reader refuses it when it is cut or empty (the rename still never shows half a
// file to a running program).
enum class Durability { Durable, NotDurable };

// Throws std::system_error (with the system's reason) when the file cannot be written; the old file stays.
// `beforeRename` (when given) runs once the temporary is whole (and, when durable, flushed), just before the
// rename.
void WriteFileAtomically(const std::filesystem::path &file, std::string_view bytes,
                         NewFileAccess access = NewFileAccess::Default, const std::function<void()> &beforeRename = {},
                         Durability durability = Durability::Durable);

// The temporaries of WriteFileAtomically in `folder` whose writer is dead: each entry with that exact name form,
// a regular file (a link is never followed), owned by the running user, whose pid is not alive and whose lock
// is free, is removed. An entry of that form that is not a regular file or belongs to another user is left
// where it is and listed as refused. Names are the entries' names in the folder.
struct AbandonedTemporaries {
    std::vector<std::string> removed;
    std::vector<std::string> refused; // "<name>: <reason>"
};
AbandonedTemporaries RemoveAbandonedTemporaries(const std::filesystem::path &folder);

// Creates `file` anew, empty, readable and writable by its owner alone whatever the umask, so that a program
// that later opens it for writing (without O_EXCL) keeps that mode. An old file of that name is removed
// first; a link is never followed. False with errno set when it cannot be done (in a shared folder: a file
// of that name that belongs to another user).
bool CreateOwnerOnlyFile(const std::filesystem::path &file);

} // namespace tarvo::platform
