#pragma once
// The hidden file a restore writes a file under where the file system has no unnamed files (and, for a moment,
// before it replaces an existing file): ".tarvo-restauro-<pid>-<n>" in the file's own folder, locked
// (platform/FileLock.h) for as long as its writer works on it. A restore killed meanwhile leaves it behind with
// its lock gone, so the next restore into that folder can tell it from the live work of another.
#include "platform/FileLock.h"

#include <string>
#include <vector>

namespace tarvo::restore {

// Whether `nome` has the form of our hidden files.
bool NomeTemporarioRestauro(const std::string &nome);

// A new hidden file in the folder `pasta`, opened for writing (owner-only), with its lock in `trava` and its
// name in `nome`; -1 with errno set when it cannot be made.
int CriarTemporarioRestauro(int pasta, std::string &nome, platform::FileLock &trava);

// The name for a hidden file of ours (a new one each call); for a file made elsewhere, then locked.
std::string NovoNomeTemporarioRestauro();

// Removes from the folder `pasta` the hidden files of ours that nobody works on: a regular file (never a link),
// of this user, with our name, whose lock is free. Returns the names removed; what is not certainly ours and
// abandoned stays.
std::vector<std::string> RemoverTemporariosAbandonados(int pasta);

} // namespace tarvo::restore
