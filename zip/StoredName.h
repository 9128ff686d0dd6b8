#pragma once
// The name under which a file or folder is stored in the archive.
#include <string>
#include <string_view>

#include "zip/FileCollector.h"

namespace tarvo::zip {

// U+FF3C FULLWIDTH REVERSE SOLIDUS, in UTF-8.
inline constexpr std::string_view kBackslashStandIn = "\xEF\xBC\xBC";

// Stored name of `path` (absolute) for the store-path mode, seen from the collection's base folder: '/'
// separators, no leading '/' (this platform has no drive or server part to keep). A trailing '/' of `path` is
// dropped; the caller adds it back for folders. spRelativePath falls back to the full path when the file lies
// outside the base folder; spFullPathWithDrive equals spFullPath here. A backslash of a name becomes
// kBackslashStandIn.
// `replaced` (when given) tells whether a backslash was replaced.
std::string BuildStoredName(std::string_view path, std::string_view currentBase, TZipStorePathMode mode,
                            bool *replaced = nullptr);

} // namespace tarvo::zip
