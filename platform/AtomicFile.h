#pragma once
// Every file the program rewrites is written to a temporary file in the same folder, flushed, and renamed
// over the old one, so a crash never leaves half a file.
#include <filesystem>
#include <string_view>

namespace tarvo::platform {

// Writes all the bytes to an open descriptor, going on after short writes and EINTR; false on an error
// (errno tells which).
bool WriteAll(int fd, std::string_view bytes);

// Throws std::system_error (with the system's reason) when the file cannot be written; the old file stays.
void WriteFileAtomically(const std::filesystem::path &file, std::string_view bytes);

} // namespace tarvo::platform
