/*
 * Reads and checks the data of one entry of an existing archive, passing the uncompressed bytes to
 * a sink. It refuses encrypted entries and methods other than stored and deflate, locates the data
 * after the local header, and reads the compressed bytes in chunks with Seek and Read. Stored data
 * goes to the sink as read; deflated data is inflated as raw deflate with ISA-L into an output
 * buffer that is flushed to the sink after each call. A running CRC-32 and the byte count are
 * compared with the entry's records at the end. EntryScratch holds the buffers and inflate state
 * so repeated calls reuse them.
 */
#include "zip/EntryReader.h"

#include <algorithm>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <vector>

#include "zip/ByteBuffer.h"
#include "zip/ZipRecords.h"

namespace tarvo::zip {
namespace {

// kReadChunk bounds the compressed input of one read; kInflateChunk bounds the output of one
// isal_inflate call.
constexpr size_t kReadChunk = size_t(1) << 20;
constexpr size_t kInflateChunk = size_t(256) << 10;
constexpr uint16_t kFlagEncrypted = 0x0001;

} // namespace

// Allocated once per EntryScratch; every ReadEntryData call with the same scratch reuses the
// buffers and the inflate state.
struct EntryScratch::Parts {
    inflate_state state;
    std::vector<char> in = std::vector<char>(kReadChunk);
    std::vector<unsigned char> out = std::vector<unsigned char>(kInflateChunk);
};

EntryScratch::EntryScratch() : parts_(std::make_unique<Parts>()) {}
EntryScratch::~EntryScratch() = default;

std::string EntryReadText(EntryReadResult result) {
    switch (result) {
    case EntryReadResult::Ok:
        return "ok";
    case EntryReadResult::BadLocalHeader:
        return "cabeçalho local ausente ou fora do arquivo";
    case EntryReadResult::BadCompressedData:
        return "dados comprimidos danificados ou cortados";
    case EntryReadResult::WrongSize:
        return "tamanho diferente do registrado";
    case EntryReadResult::WrongCrc:
        return "CRC-32 diferente do registrado";
    case EntryReadResult::UnsupportedMethod:
        return "método de compressão não suportado";
    case EntryReadResult::Encrypted:
        return "entrada criptografada";
    case EntryReadResult::SinkRefused:
        return "não foi possível gravar";
    }
    // Reached only for a value outside the listed ones.
    return "?";
}

EntryReadResult ReadEntryData(Stream &stream, const StoredEntry &entry, uint64_t dataEnd,
                              const std::function<bool(const char *, size_t)> &sink, EntryScratch &scratch) {
    if (entry.flags & kFlagEncrypted)
        return EntryReadResult::Encrypted;
    if (entry.method != kMethodStored && entry.method != kMethodDeflate)
        return EntryReadResult::UnsupportedMethod;
    // The order of the tests keeps the subtraction from wrapping: a position past dataEnd is
    // refused first.
    if (entry.localHeaderPosition > dataEnd || dataEnd - entry.localHeaderPosition < kLocalHeaderSize)
        return EntryReadResult::BadLocalHeader;
    const std::string fixed = stream.ReadAt(entry.localHeaderPosition, kLocalHeaderSize);
    if (fixed.size() != kLocalHeaderSize || GetU32(fixed.data()) != kLocalHeaderSignature)
        return EntryReadResult::BadLocalHeader;
    // Offsets 26 and 28 of the local header hold the name and extra lengths. Example: header at
    // 100, name 8, extra 4 gives dataStart 100 + kLocalHeaderSize + 12.
    const uint64_t dataStart =
        entry.localHeaderPosition + kLocalHeaderSize + GetU16(fixed.data() + 26) + GetU16(fixed.data() + 28);
    // Written as a subtraction so a huge compressedSize cannot overflow the sum.
    if (dataStart > dataEnd || entry.compressedSize > dataEnd - dataStart)
        return EntryReadResult::BadLocalHeader;

    // Without this, a deflate entry with no compressed bytes would fail below as not ended.
    if (entry.compressedSize == 0 && entry.uncompressedSize == 0 && entry.crc32 == 0)
        return EntryReadResult::Ok; // an empty file, whatever the method says
    uint32_t crc = 0;
    uint64_t produced = 0;
    std::vector<char> &in = scratch.parts_->in;
    // Seeks to dataStart + done each time and loops over short reads; fewer bytes than wanted come
    // back only when the stream ends.
    auto readChunk = [&](uint64_t done) -> size_t {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size(), entry.compressedSize - done));
        stream.Seek(dataStart + done);
        size_t got = 0;
        while (got < want) {
            const size_t n = stream.Read(in.data() + got, want - got);
            if (n == 0)
                break;
            got += n;
        }
        return got;
    };

    if (entry.method == kMethodStored) {
        if (entry.compressedSize != entry.uncompressedSize)
            return EntryReadResult::WrongSize;
        for (uint64_t done = 0; done < entry.compressedSize;) {
            const size_t n = readChunk(done);
            // A zero read means the stream ended before compressedSize bytes.
            if (n == 0)
                return EntryReadResult::WrongSize;
            // Starting from 0, crc32_gzip_refl yields the finished CRC-32, so it compares directly
            // with entry.crc32.
            crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char *>(in.data()), n);
            if (!sink(in.data(), n))
                return EntryReadResult::SinkRefused;
            done += n;
        }
        produced = entry.compressedSize;
    } else {
        inflate_state *state = &scratch.parts_->state;
        isal_inflate_init(state);
        // Raw deflate: no zlib or gzip header or trailer is expected.
        state->crc_flag = ISAL_DEFLATE;
        std::vector<unsigned char> &out = scratch.parts_->out;
        bool ended = false;
        for (uint64_t done = 0; done < entry.compressedSize && !ended;) {
            const size_t n = readChunk(done);
            if (n == 0)
                return EntryReadResult::BadCompressedData;
            done += n;
            state->next_in = reinterpret_cast<uint8_t *>(in.data());
            state->avail_in = static_cast<uint32_t>(n);
            // Calls inflate again while input is left or the output buffer came back full, since
            // more output may be pending.
            do {
                state->next_out = out.data();
                state->avail_out = static_cast<uint32_t>(out.size());
                const int status = isal_inflate(state);
                const size_t got = out.size() - state->avail_out;
                if (status < 0)
                    return EntryReadResult::BadCompressedData;
                produced += got;
                // Checked before the sink sees these bytes, so output beyond the recorded size is
                // never passed on.
                if (produced > entry.uncompressedSize)
                    return EntryReadResult::WrongSize;
                crc = crc32_gzip_refl(crc, out.data(), got);
                if (got > 0 && !sink(reinterpret_cast<const char *>(out.data()), got))
                    return EntryReadResult::SinkRefused;
                // Setting ended also stops the outer loop; compressed bytes after the final block
                // are not read.
                ended = state->block_state == ISAL_BLOCK_FINISH;
            } while (!ended && (state->avail_in > 0 || state->avail_out == 0));
        }
        // All compressed bytes were consumed without reaching the final block.
        if (!ended)
            return EntryReadResult::BadCompressedData;
    }
    // The sink has already received every byte when a size or CRC mismatch is returned.
    if (produced != entry.uncompressedSize)
        return EntryReadResult::WrongSize;
    if (crc != entry.crc32)
        return EntryReadResult::WrongCrc;
    return EntryReadResult::Ok;
}

} // namespace tarvo::zip
