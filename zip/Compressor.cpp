#include "zip/Compressor.h"

namespace tarvo::zip {

size_t BlockSizeForLevel(int level) {
    if (level >= 1 && level <= 3)
        return 524288;
    if (level >= 7 && level <= 9)
        return 1572864;
    return 1048576;
}

size_t DeflateOutputSize(size_t n) {
    return (n + n / 10 + 12 + 255) & ~size_t(255);
}

TBlockDeflater::TBlockDeflater(int level) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ECompressionError();
}

TBlockDeflater::~TBlockDeflater() {
    deflateEnd(&stream_);
}

void TBlockDeflater::Deflate(const uint8_t *input, size_t size, bool final, std::vector<uint8_t> &out) {
    out.resize(DeflateOutputSize(size));
    stream_.next_in = const_cast<Bytef *>(input);
    stream_.avail_in = static_cast<uInt>(size);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    int flush = final ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        int rc = deflate(&stream_, flush);
        if (rc == Z_STREAM_ERROR)
            throw ECompressionError();
        size_t produced = out.size() - stream_.avail_out;
        bool done = final ? rc == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out > 0);
        if (done) {
            out.resize(produced);
            return;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw ECompressionError();
        // The buffer is sized for any input; should zlib still hold output back, give it more room.
        out.resize(out.size() + 65536);
        stream_.next_out = out.data() + produced;
        stream_.avail_out = static_cast<uInt>(out.size() - produced);
    }
}

} // namespace tarvo::zip
