#pragma once
// Deflate of one entry's data, block by block, as raw deflate (no zlib or gzip wrapper). Each block is
// compressed on its own, primed with up to the last 32 KiB of the input before it as its dictionary; every block
// but the last ends with a sync flush (the empty stored block 00 00 FF FF) and the last one closes the stream.
// Blocks written one after the other form a single stream that any inflater reads.
//
// Engine by compression level: 1 to 3 use ISA-L's level 3, which on the backup corpus compresses 2% smaller
// than zlib's level 1 in a quarter of its time (its levels 1 and 2 are faster but larger than zlib's level 1);
// 4 to 9 use zlib at that level (window bits 15, memory level 8, default strategy), because ISA-L has no level
// that compresses as well as zlib's 4 and above. A whole entry of at most 1 KiB is coded with deflate's fixed
// Huffman codes (ISA-L's level 0): for such files building the tables is most of the work.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarvo::zip {

// Bytes that are written before they are read (blocks read from a source, deflate output): growing such a
// buffer leaves the new bytes as they are instead of zeroing them, which for the archiver's blocks would be a
// second pass over every byte.
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind { using other = UninitializedAllocator<U>; };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}
    template <class U, class... Args> void construct(U *p, Args &&...args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void *>(p)) U;
        else
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using BlockBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Input bytes per block for a compression level: 1-3 read 512 KiB, 7-9 1.5 MiB, others 1 MiB.
size_t BlockSizeForLevel(int level);

// The dictionary a block takes from the input before it.
inline constexpr size_t kDeflateDictionarySize = 32768;

// CRC-32 of ZIP (reflected polynomial 0xEDB88320), continued from `crc` as zlib's crc32 does (0 to start).
uint32_t Crc32(uint32_t crc, const void *data, size_t size);

// A failure of the deflate engine; not an archiver error, so a commit that meets it rolls back and passes it on.
class CompressionError : public std::runtime_error {
public:
    CompressionError() : std::runtime_error("error") {}
};

// One compressing thread's engine; keeps its state between blocks and entries, so a small file costs no setup.
class BlockDeflater {
public:
    BlockDeflater();
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater &) = delete;
    BlockDeflater &operator=(const BlockDeflater &) = delete;

    // Deflates `size` bytes at `level` (1-9) primed with `dictionary` (may be empty) and replaces `out` with the
    // raw deflate output: ending with a sync flush, or with the stream's final block when `final`.
    // Throws CompressionError when the engine fails.
    void Deflate(int level, const uint8_t *dictionary, size_t dictionarySize, const uint8_t *input, size_t size,
                 bool final, BlockBytes &out);

private:
    struct Engines;
    std::unique_ptr<Engines> engines_;
};

} // namespace tarvo::zip
