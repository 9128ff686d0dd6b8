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

// A key of the user's own for one `purpose` (e.g. authenticating the files the program leaves beside an
// archive), derived from the per-user key as HMAC-SHA-256 of a fixed label: the protection key itself is never
// used for anything else. 32 bytes. Throws std::runtime_error when the key cannot be created or read.
std::string DeriveUserKey(const std::string &purpose);

} // namespace tarvo::platform
