#pragma once
// "ConfigKelt.ini" of the Kelt and Ordane products: the Ordane database's connection values in section
// "DATABASE". Read as Windows reads INI files: section and key names without regard to case, the first
// occurrence wins, blanks around names and values dropped, one pair of enclosing quotes removed, no comments
// after a value (a ';' inside a password is part of it), values decoded from Windows-1252.
#include "run/DumpOrdane.h"

#include <cstddef>
#include <filesystem>

namespace tarvo::wizard {

inline constexpr const char *kArquivoConfigKelt = "ConfigKelt.ini";

// A configuration file is a few hundred bytes; anything larger is not one.
inline constexpr size_t kMaxConfigKelt = 1 << 20;

// Keys DATABASE_NAME, SERVER_NAME, USER_NAME and PASSWORD; a missing file, section or key reads as empty, and so
// does a file that is not a regular file of at most kMaxConfigKelt bytes (a FIFO, a device, a huge file).
run::TOrdaneParams LerConfigKelt(const std::filesystem::path &arquivo);

// Whether `arquivo` can be read as the configuration file: a regular file of at most kMaxConfigKelt bytes.
bool ConfigKeltUtilizavel(const std::filesystem::path &arquivo);

} // namespace tarvo::wizard
