#pragma once
// Wildcard matching of names and paths ('*' any run of characters, '?' one character) and the mask-list test
// used for exclusion and no-compression masks.
#include <string>
#include <string_view>

namespace tarvo::zip {

// The archiver's own mask rule, not the file system's (run/ExcluirArquivosAntigos.h has that one): a '*' inside
// the pattern needs at least one character, '?' is one character, not one byte, and accented letters fold.
// "*.*" matches everything; otherwise '*' matches one or more characters, or none when it ends the pattern;
// '?' matches exactly one character (a UTF-8 sequence counts as one). With ignoreCase, letters are compared in
// upper case (ASCII and Latin-1).
bool MatchesWildcard(std::string_view text, std::string_view pattern, bool ignoreCase);

// Whether `path` (absolute) is matched by one exclusion or no-compression mask. `currentBase` is the absolute
// base folder of the running collection, `baseDir` the archiver's BaseDir setting.
bool MatchesMaskList(std::string_view path, std::string_view mask, bool isFolder, std::string_view currentBase,
                     std::string_view baseDir);

} // namespace tarvo::zip
