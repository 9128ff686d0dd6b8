#include "zip/Wildcard.h"

#include <vector>

#include "platform/LetterCase.h"
#include "zip/PathRules.h"

namespace tarvo::zip {
namespace {

// Decodes UTF-8 into code points; a byte that does not start a valid sequence stands for itself.
std::u32string Decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0xF8)
            extra = 0;
        char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
        bool valid = true;
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!valid) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += extra + 1;
        }
    }
    return out;
}

// Iterative form of the recursive rule: a '*' that is not the last pattern character needs at least one
// character of text for the rest of the pattern to start at; backtracking goes to the last '*' only.
bool Match(const std::u32string &text, const std::u32string &pattern, bool ignoreCase) {
    auto same = [&](char32_t a, char32_t b) {
        return ignoreCase ? platform::ToUpperLatin1(a) == platform::ToUpperLatin1(b) : a == b;
    };
    size_t t = 0, p = 0;
    size_t starP = std::u32string::npos, starT = 0;
    for (;;) {
        if (p + 1 == pattern.size() && pattern[p] == U'*')
            return true; // the rest of the pattern is exactly "*"
        if (t == text.size()) {
            if (p == pattern.size())
                return true;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p;
            starT = t;
            ++p;
            continue; // the rest after '*' tried from the current character first
        } else if (p < pattern.size() && (pattern[p] == U'?' || same(pattern[p], text[t]))) {
            ++p;
            ++t;
            continue;
        }
        // Mismatch: let the last '*' take one more character, if the text has one left after it.
        if (starP == std::u32string::npos || starT + 1 >= text.size())
            return false;
        ++starT;
        t = starT;
        p = starP + 1;
    }
}

std::string LastComponent(std::string_view path) {
    return ExtractFileName(ExcludeTrailingSlash(path));
}

} // namespace

bool MatchesWildcard(std::string_view text, std::string_view pattern, bool ignoreCase) {
    if (pattern == "*.*")
        return true;
    return Match(Decode(text), Decode(pattern), ignoreCase);
}

bool MatchesMaskList(std::string_view pathIn, std::string_view maskIn, bool isFolder, std::string_view currentBase,
                     std::string_view baseDir) {
    if (maskIn == "*.*")
        return true;
    std::string path(pathIn), mask(maskIn);
    if (isFolder) {
        path = IncludeTrailingSlash(path);
        if (!mask.empty() && mask.back() != '*')
            mask = IncludeTrailingSlash(mask);
    }
    SearchPath resolved = IsAbsolutePath(mask) ? SearchPath{mask, false} : ResolveSearchPath(mask, currentBase);
    const std::string &m = resolved.path;
    if (resolved.plain) {
        const bool maskHasFolder = ExcludeTrailingSlash(mask).find('/') != std::string::npos;
        std::string p = maskHasFolder ? RelativePath(currentBase, path) : LastComponent(path);
        if (p.empty())
            p = LastComponent(path);
        if (MatchesWildcard(ExcludeTrailingSlash(p), LastComponent(m), true))
            return true;
        if (!baseDir.empty()) {
            const std::string fromBase = RelativePath(GetFullPath(baseDir), path);
            if (!fromBase.empty() && MatchesWildcard(ExcludeTrailingSlash(fromBase), ExcludeTrailingSlash(mask), true))
                return true;
        }
        return false;
    }
    const std::string pathFolder = platform::AsciiLower(ExtractFilePath(path));
    const std::string maskFolder = platform::AsciiLower(ExtractFilePath(m));
    if (pathFolder != maskFolder) {
        return ExtractFileName(m) == "*.*" && pathFolder.starts_with(platform::AsciiLower(m.substr(0, m.size() - 3)));
    }
    return MatchesWildcard(path, m, true);
}

} // namespace tarvo::zip
