#pragma once
// Deflate of one entry, block by block, with zlib set up as the archive format expects: the entry's level,
// window bits 15, memory level 8, default strategy. Every block but the last ends with a sync flush and the
// last with Z_FINISH; the caller cuts the zlib header (first 2 bytes) and the Adler-32 trailer (last 4) so the
// blocks together are one raw deflate stream.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <zlib.h>

namespace tarvo::zip {

// Input bytes per block for a compression level: 1-3 read 512 KiB, 7-9 1.5 MiB, others 1 MiB.
size_t BlockSizeForLevel(int level);
// Output buffer for a block of n input bytes: n + n/10 + 12 + 255, rounded down to a multiple of 256.
size_t DeflateOutputSize(size_t n);

// A failure of zlib; not an archiver error, so a commit that meets it rolls back and passes it on.
class ECompressionError : public std::runtime_error {
public:
    ECompressionError() : std::runtime_error("error") {}
};

class TBlockDeflater {
public:
    explicit TBlockDeflater(int level);
    ~TBlockDeflater();
    TBlockDeflater(const TBlockDeflater &) = delete;
    TBlockDeflater &operator=(const TBlockDeflater &) = delete;

    // Deflates one block in one call and replaces `out` with everything zlib produced for it (the zlib header
    // included for the first block, the trailer for the final one).
    void Deflate(const uint8_t *input, size_t size, bool final, std::vector<uint8_t> &out);

private:
    z_stream stream_{};
};

} // namespace tarvo::zip
