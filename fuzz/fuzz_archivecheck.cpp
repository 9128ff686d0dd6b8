// libFuzzer target: the archive check on arbitrary bytes must never crash, hang or read outside its buffer, and
// its verdict must hold together (a valid archive counts no more files than entries and names no entry).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zip/ArchiveCheck.h"
#include "zip/Stream.h"

using namespace tarvo::zip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    MemoryStream stream(std::string(reinterpret_cast<const char *>(data), size));
    const ArchiveCheckResult result = CheckArchive(stream);
    if (result.files > result.entries)
        std::abort();
    if (result.Valid() && !result.entryName.empty())
        std::abort();
    if (result.Valid() == (result.Damaged() || result.Unreadable()))
        std::abort();
    return 0;
}
