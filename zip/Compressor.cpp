#include "zip/Compressor.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <array>

namespace tarvo::zip {

size_t BlockSizeForLevel(int level) {
    if (level >= 1 && level <= 3)
        return 524288;
    if (level >= 7 && level <= 9)
        return 1572864;
    return 1048576;
}

uint32_t Crc32(uint32_t crc, const void *data, size_t size) {
    // ISA-L's routine folds with carry-less multiplication: several times faster than zlib's table-driven one.
    // It takes and returns the finished value as zlib's does, so both can continue each other.
    const auto *bytes = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const size_t n = std::min<size_t>(size, UINT32_MAX);
        crc = crc32_gzip_refl(crc, const_cast<uint8_t *>(bytes), n);
        bytes += n;
        size -= n;
    }
    return crc;
}

namespace {

constexpr int kIsalLevel = 3;
constexpr size_t kTinyEntry = 1024;
constexpr size_t kIsalLevelBufferSize = ISAL_DEF_LVL3_DEFAULT;

// Room for the output of n input bytes: incompressible data is stored at a few bytes per 64 KiB; the loops
// below grow the buffer should an engine still need more.
size_t OutputRoom(size_t n) {
    return n + n / 16 + 1024;
}

void Grow(BlockBytes &out, size_t used) {
    out.resize(std::max<size_t>(out.size() * 2, used + 65536));
}

} // namespace

struct BlockDeflater::Engines {
    std::unique_ptr<isal_zstream> isal;
    std::vector<uint8_t> isalLevelBuffer;
    std::array<std::unique_ptr<z_stream>, 10> zlib;

    ~Engines() {
        for (auto &z : zlib)
            if (z)
                deflateEnd(z.get());
    }

    void Isal(const uint8_t *dictionary, size_t dictionarySize, const uint8_t *input, size_t size, bool final,
              BlockBytes &out) {
        if (!isal) {
            isal = std::make_unique<isal_zstream>();
            isalLevelBuffer.resize(kIsalLevelBufferSize);
        }
        isal_zstream &s = *isal;
        isal_deflate_init(&s);
        // A whole entry of at most 1 KiB goes with deflate's fixed codes: building Huffman tables for it costs
        // ten times the compressing, and their description in the block would eat most of what they save.
        const bool tiny = final && dictionarySize == 0 && size <= kTinyEntry;
        if (tiny && isal_deflate_set_hufftables(&s, nullptr, IGZIP_HUFFTABLE_STATIC) != COMP_OK)
            throw CompressionError();
        s.level = tiny ? 0 : kIsalLevel;
        s.level_buf = isalLevelBuffer.data();
        s.level_buf_size = static_cast<uint32_t>(isalLevelBuffer.size());
        s.gzip_flag = IGZIP_DEFLATE;
        s.end_of_stream = final ? 1 : 0;
        s.flush = final ? NO_FLUSH : SYNC_FLUSH;
        if (dictionarySize > 0 && isal_deflate_set_dict(&s, const_cast<uint8_t *>(dictionary),
                                                        static_cast<uint32_t>(dictionarySize)) != COMP_OK)
            throw CompressionError();
        out.resize(OutputRoom(size));
        s.next_in = const_cast<uint8_t *>(input);
        s.avail_in = static_cast<uint32_t>(size);
        s.next_out = out.data();
        s.avail_out = static_cast<uint32_t>(out.size());
        for (;;) {
            if (isal_deflate(&s) != COMP_OK)
                throw CompressionError();
            const size_t used = out.size() - s.avail_out;
            // The engine returns when its input is taken or its output is full; with room left, all is out.
            if (s.avail_in == 0 && s.avail_out > 0 && (!final || s.internal_state.state == ZSTATE_END)) {
                out.resize(used);
                return;
            }
            Grow(out, used);
            s.next_out = out.data() + used;
            s.avail_out = static_cast<uint32_t>(out.size() - used);
        }
    }

    void Zlib(int level, const uint8_t *dictionary, size_t dictionarySize, const uint8_t *input, size_t size,
              bool final, BlockBytes &out) {
        auto &slot = zlib[static_cast<size_t>(std::clamp(level, 0, 9))];
        if (!slot) {
            auto z = std::make_unique<z_stream>();
            *z = z_stream{};
            if (deflateInit2(z.get(), level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw CompressionError();
            slot = std::move(z);
        }
        z_stream &z = *slot;
        if (deflateReset(&z) != Z_OK)
            throw CompressionError();
        if (dictionarySize > 0 && deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
            throw CompressionError();
        out.resize(std::max<size_t>(OutputRoom(size), deflateBound(&z, size) + 64));
        z.next_in = const_cast<Bytef *>(input);
        z.avail_in = static_cast<uInt>(size);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int flush = final ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            const int rc = deflate(&z, flush);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw CompressionError();
            const size_t used = out.size() - z.avail_out;
            const bool done = final ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0);
            if (done) {
                out.resize(used);
                return;
            }
            if (z.avail_out > 0 && rc == Z_BUF_ERROR)
                throw CompressionError(); // no progress with room left
            Grow(out, used);
            z.next_out = out.data() + used;
            z.avail_out = static_cast<uInt>(out.size() - used);
        }
    }
};

BlockDeflater::BlockDeflater() : engines_(std::make_unique<Engines>()) {}

BlockDeflater::~BlockDeflater() = default;

void BlockDeflater::Deflate(int level, const uint8_t *dictionary, size_t dictionarySize, const uint8_t *input,
                            size_t size, bool final, BlockBytes &out) {
    if (dictionarySize > kDeflateDictionarySize) { // only the last 32 KiB can be referred to
        dictionary += dictionarySize - kDeflateDictionarySize;
        dictionarySize = kDeflateDictionarySize;
    }
    if (level >= 1 && level <= 3)
        engines_->Isal(dictionary, dictionarySize, input, size, final, out);
    else
        engines_->Zlib(level, dictionary, dictionarySize, input, size, final, out);
}

} // namespace tarvo::zip
