/*
 * Implements the bounds-checked little-endian reader, the appending writer and the fixed-offset
 * get and put helpers that the ZIP and journal code build their records with; every value is
 * stored lowest byte first.
 */
#include "zip/ByteBuffer.h"

namespace tarvo::zip {

bool ByteReader::Take(size_t count) {
    // Written as `count > size_ - pos_` rather than `pos_ + count > size_`, so a huge count cannot
    // wrap around; pos_ never passes size_, and once ok_ is false every later Take fails too.
    if (!ok_ || count > size_ - pos_) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8() {
    if (!Take(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteReader::U16() {
    if (!Take(2))
        return 0;
    uint16_t v = GetU16(data_ + pos_);
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32() {
    if (!Take(4))
        return 0;
    uint32_t v = GetU32(data_ + pos_);
    pos_ += 4;
    return v;
}

uint64_t ByteReader::U64() {
    uint64_t low = U32();
    uint64_t high = U32();
    // The low word comes first in the bytes; if either half overran, ok_ is false and the result
    // is 0 rather than a half-read value.
    return ok_ ? (high << 32) | low : 0;
}

std::string ByteReader::Bytes(size_t count) {
    if (!Take(count))
        return {};
    std::string out(reinterpret_cast<const char *>(data_ + pos_), count);
    pos_ += count;
    return out;
}

void ByteReader::Skip(size_t count) {
    if (Take(count))
        pos_ += count;
}

void ByteWriter::U16(uint16_t v) {
    // Lowest byte first: 0x1234 appends 0x34 then 0x12.
    const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out_.append(bytes, 2);
}

void ByteWriter::U32(uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out_.append(bytes, 4);
}

void ByteWriter::U64(uint64_t v) {
    // The low 32 bits go first, matching ByteReader::U64.
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

uint16_t GetU16(const void *at) {
    auto p = static_cast<const uint8_t *>(at);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const void *at) {
    auto p = static_cast<const uint8_t *>(at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU16(void *at, uint16_t v) {
    auto p = static_cast<uint8_t *>(at);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(void *at, uint32_t v) {
    // The low half goes at offset 0 and the high half at offset 2, so 0x11223344 lands as 44 33 22
    // 11.
    PutU16(at, static_cast<uint16_t>(v));
    PutU16(static_cast<uint8_t *>(at) + 2, static_cast<uint16_t>(v >> 16));
}

} // namespace tarvo::zip
