/*
 * Lexical path arithmetic for '/'-separated paths, plus GetFullPath, which also reads the
 * process's current folder and may stat a folder. NormalizePath does the work behind GetFullPath
 * and RelativePath. ResolveSearchPath builds on GetFullPath to turn a mask into a search path.
 */
#include "zip/PathRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tarvo::zip {

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string IncludeTrailingSlash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/')
        out.push_back('/');
    return out;
}

std::string ExcludeTrailingSlash(std::string_view path) {
    std::string out(path);
    // The loop stops at size 1, so "///" becomes "/" and not an empty string.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string ExtractFilePath(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool HasParentStep(std::string_view path) {
    return path.find("../") != std::string_view::npos;
}

bool HasWildcards(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

std::string NormalizePath(std::string_view path) {
    if (path.empty())
        return {};
    const bool absolute = path.front() == '/';
    // Endings such as "/.", "/.." or a lone "." name a folder, so the normalized result keeps a
    // trailing '/'.
    const bool trailing =
        path.back() == '/' || path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..";
    std::vector<std::string_view> parts;
    size_t pos = 0;
    // The `<=` lets a final empty part be visited after a trailing '/'. For "a" the loop ends
    // after one part; for "a/" it visits "a" and then "".
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string_view::npos)
            next = path.size();
        const std::string_view part = path.substr(pos, next - pos);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            // A ".." removes the previous real step. A relative path keeps a ".." it cannot
            // resolve, while an absolute one drops it at the root. "a/../../b/" gives "../b/", and
            // "/.." gives "/".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // a relative path keeps the steps it cannot resolve
        } else {
            parts.push_back(part);
        }
        pos = next + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out.push_back('/');
        out.append(parts[i]);
    }
    if (trailing && !out.empty() && out.back() != '/')
        out.push_back('/');
    // A relative path that resolves to nothing comes back as "." (or "./"), never as an empty
    // string.
    if (out.empty())
        out = trailing ? "./" : ".";
    return out;
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // The buffer doubles while getcwd reports ERANGE. Any other failure yields "/".
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

static bool IsFolder(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string GetFullPath(std::string_view dir, std::string_view name, std::string_view cur) {
    // The current folder is asked only when the answer depends on it (a system call per item adds up over
    // 100,000 files).
    auto current = [&] { return cur.empty() ? CurrentFolder() : std::string(cur); };
    if (!name.empty()) {
        if (IsAbsolutePath(name))
            return NormalizePath(name);
        // An empty `dir` falls back to `cur`, or the current folder. A relative base is then
        // anchored at the process's current folder. With current folder "/home/u",
        // GetFullPath("src", "../x.c") gives "/home/u/src/../x.c", normalized to "/home/u/x.c".
        std::string base = IncludeTrailingSlash(dir.empty() ? std::string_view(current()) : dir);
        if (!IsAbsolutePath(base))
            base = IncludeTrailingSlash(CurrentFolder()) + base;
        return NormalizePath(base + std::string(name));
    }
    // An absolute folder is returned without normalizing or adding a slash.
    if (IsAbsolutePath(dir))
        return std::string(dir);
    const std::string base = IncludeTrailingSlash(dir.empty() ? std::string_view(current()) : dir);
    // IsFolder stats the relative base against the process's current folder. A relative `dir` that
    // is not a folder there comes back as typed.
    if (!dir.empty() && !IsFolder(base))
        return std::string(dir);
    if (base != "/") {
        const std::string absolute = IsAbsolutePath(base) ? base : IncludeTrailingSlash(CurrentFolder()) + base;
        return IncludeTrailingSlash(NormalizePath(absolute));
    }
    return IncludeTrailingSlash(CurrentFolder());
}

SearchPath ResolveSearchPath(std::string_view mask, std::string_view folder) {
    if (IsAbsolutePath(mask))
        return {std::string(mask), false};
    if (mask.starts_with("./"))
        return {IncludeTrailingSlash(GetFullPath(folder)) + std::string(mask.substr(2)), false};
    // A mask holding "../" is kept as typed.
    if (HasParentStep(mask))
        return {std::string(mask), false};
    return {IncludeTrailingSlash(GetFullPath(folder)) + std::string(mask), true};
}

std::string RelativePath(std::string_view from, std::string_view target) {
    const std::string f = IncludeTrailingSlash(NormalizePath(from));
    const std::string t = NormalizePath(target);
    // Longest common folder prefix.
    size_t common = 0;
    // `common` stays just past the last '/' that both strings share, so a shared name prefix such
    // as "/a/bc" and "/a/bd" counts only up to "/a/".
    for (size_t i = 0; i < f.size() && i < t.size() && f[i] == t[i]; ++i)
        if (f[i] == '/')
            common = i + 1;
    // `f` always ends in '/', so a target equal to `f` without its trailing slash is the folder
    // itself.
    if (t.size() + 1 == f.size() && f.compare(0, t.size(), t) == 0)
        return {}; // target is the folder itself
    std::string out;
    // Each '/' left in `from` past the common prefix is one folder to climb. From "/a/b" to
    // "/a/c/d", common is 3, one "../" is added, then "c/d", giving "../c/d".
    for (size_t i = common; i < f.size(); ++i)
        if (f[i] == '/')
            out += "../";
    out += t.substr(common);
    return out;
}

} // namespace tarvo::zip
