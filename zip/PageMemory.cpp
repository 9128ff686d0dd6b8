#include "zip/PageMemory.h"

#include <sys/mman.h>

namespace tarvo::zip {
namespace {

// Beyond this the pages come as they are used: a damaged directory can claim a list far larger than the
// entries it holds, and the memory would be taken before the parse finds the fault.
constexpr size_t kMostMadePresent = size_t(64) << 20;

} // namespace

void *TakePages(size_t size) {
    if (size == 0)
        return nullptr;
    const int present = size <= kMostMadePresent ? MAP_POPULATE : 0;
    void *pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | present, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return pages;
}

void GivePagesBack(void *pages, size_t size) {
    if (pages)
        ::munmap(pages, size);
}

} // namespace tarvo::zip
