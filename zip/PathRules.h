#pragma once
// Path arithmetic of the file collection, on this platform's paths: '/' separates, a leading '/' makes a path
// absolute. All functions are lexical except GetFullPath, which may look at the current folder and at whether
// a folder exists. Text is UTF-8.
#include <string>
#include <string_view>

namespace tarvo::zip {

bool IsAbsolutePath(std::string_view path);
std::string IncludeTrailingSlash(std::string_view path);
std::string ExcludeTrailingSlash(std::string_view path); // keeps a lone "/"
// Folder part up to and including the last '/' ("" when there is none), and the part after it.
std::string ExtractFilePath(std::string_view path);
std::string ExtractFileName(std::string_view path);
// True when the text holds a parent step: ".." followed by '/'.
bool HasParentStep(std::string_view path);
bool HasWildcards(std::string_view text);

// Resolves "." and ".." steps and repeated separators; keeps a trailing '/'. Relative paths stay relative.
std::string NormalizePath(std::string_view path);
// The process's current folder (no trailing '/', except for the root).
std::string CurrentFolder();

// Absolute form of `name` seen from the folder `dir` (or from `cur`, or the current folder, when `dir` is
// empty). With an empty name: the folder itself, with a trailing '/' when it was made absolute here; an
// absolute `dir`, or a relative one that does not exist, comes back unchanged.
std::string GetFullPath(std::string_view dir, std::string_view name = {}, std::string_view cur = {});

// A mask turned into the path to search. `plain` is false for masks that name their own folder (absolute,
// "./..." or with a parent step); those are not matched relative to the base folder.
struct SearchPath {
    std::string path;
    bool plain = true;
};
SearchPath ResolveSearchPath(std::string_view mask, std::string_view folder);

// Path of `target` relative to the folder `from` (both absolute); uses ".." steps when `target` is not below it.
std::string RelativePath(std::string_view from, std::string_view target);

} // namespace tarvo::zip
