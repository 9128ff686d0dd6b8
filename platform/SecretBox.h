#pragma once
// Passwords kept by the program are stored protected: AES-256-GCM with a random per-user key kept in a file
// only the user can read (0600, in the user's config folder). The stored form is a marked Base64 text, so a
// plain value from an older file is told apart and still read.
#include <string>

namespace tarvo::platform {

bool IsProtectedSecret(const std::string &stored);
// Throws std::runtime_error when the key cannot be created or read.
std::string ProtectSecret(const std::string &plain);
// A value without the mark is returned unchanged (plain value from an old file). Throws when a marked value
// cannot be opened (other user's key, damaged text).
std::string UnprotectSecret(const std::string &stored);

} // namespace tarvo::platform
