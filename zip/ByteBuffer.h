#pragma once
// Little-endian reading and writing of ZIP records. The reader is bounds-checked: once a read runs past the
// end, ok() stays false and every further read yields zeros, so a run of reads is checked once at its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo::zip {

class ByteReader {
public:
    ByteReader(const void *data, size_t size) : data_(static_cast<const uint8_t *>(data)), size_(size) {}
    explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    // The next `count` bytes; an overrun gives an empty string and clears ok().
    std::string Bytes(size_t count);
    void Skip(size_t count);

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return ok_ ? size_ - pos_ : 0; }

private:
    bool Take(size_t count);

    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends little-endian values to a byte string.
class ByteWriter {
public:
    explicit ByteWriter(std::string &out) : out_(out) {}

    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Bytes(std::string_view bytes) { out_.append(bytes); }

private:
    std::string &out_;
};

// Reads or overwrites one value at a fixed offset of a buffer the caller has sized.
uint16_t GetU16(const void *at);
uint32_t GetU32(const void *at);
void PutU16(void *at, uint16_t v);
void PutU32(void *at, uint32_t v);

} // namespace tarvo::zip
