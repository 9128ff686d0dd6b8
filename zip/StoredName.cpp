#include "zip/StoredName.h"

#include "zip/PathRules.h"

namespace tarvo::zip {

std::string BuildStoredName(std::string_view path, std::string_view currentBase, TZipStorePathMode mode) {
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
    for (char &c : name)
        if (c == '\\')
            c = '/';
    return name;
}

} // namespace tarvo::zip
