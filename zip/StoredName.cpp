#include "zip/StoredName.h"

#include "zip/PathRules.h"

namespace tarvo::zip {

std::string BuildStoredName(std::string_view path, std::string_view currentBase, TZipStorePathMode mode,
                            bool *replaced) {
    const std::string base = GetFullPath(currentBase);
    std::string full = GetFullPath(base, path);
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();

    switch (mode) {
    case TZipStorePathMode::spNoPath:
        full = ExtractFileName(full);
        break;
    case TZipStorePathMode::spRelativePath: {
        const std::string relative = RelativePath(base, full);
        if (!HasParentStep(relative) && relative != "..")
            full = relative;
        break;
    }
    case TZipStorePathMode::spFullPath:
    case TZipStorePathMode::spFullPathWithDrive:
        break;
    }
    // No drive or server part on this platform: only the root separator is left out.
    size_t start = 0;
    while (start < full.size() && full[start] == '/')
        ++start;
    std::string name = full.substr(start);
    if (replaced)
        *replaced = name.find('\\') != std::string::npos;
    // A backslash is an ordinary character of a name here, but readers of archives made on DOS hosts take it
    // for a folder separator: it is stored as the full-width reverse solidus, which looks the same.
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 3))
        name.replace(at, 1, kBackslashStandIn);
    return name;
}

} // namespace tarvo::zip
