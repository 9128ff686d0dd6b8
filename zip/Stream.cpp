/*
 * ReadAt reads on top of the virtual Seek and Read. MemoryStream keeps its bytes in a string, with
 * a position that may lie past the end.
 */
#include "zip/Stream.h"

#include <algorithm>
#include <cstring>

namespace tarvo::zip {

std::string Stream::ReadAt(uint64_t position, size_t count) {
    std::string bytes(count, '\0');
    Seek(position);
    size_t got = 0;
    while (got < count) {
        size_t n = Read(bytes.data() + got, count - got);
        // A read of 0 bytes means the end. The string is cut to what arrived, so callers compare
        // its size.
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

size_t MemoryStream::Read(void *buffer, size_t count) {
    // A position at or past the end reads nothing.
    if (pos_ >= data_.size())
        return 0;
    size_t n = std::min<uint64_t>(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

size_t MemoryStream::Write(const void *buffer, size_t count) {
    if (count == 0)
        return 0;
    // A write past the end grows the data and fills the gap with zeros: at position 10 of 4 bytes,
    // writing 2 bytes gives 12 bytes, with bytes 4 to 9 zero.
    if (pos_ + count > data_.size())
        data_.resize(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

} // namespace tarvo::zip
