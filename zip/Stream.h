#pragma once
// The byte stream under an archive: the archive file itself, or memory (tests, fuzzing). A write that the
// medium cannot take completely (disk full, file size limit) returns the count it took; every other failure
// of the system raises std::system_error.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::zip {

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to `count` bytes at the position; fewer only at the end of the stream.
    virtual size_t Read(void *buffer, size_t count) = 0;
    // Writes at the position; returns fewer than `count` when the medium is full.
    virtual size_t Write(const void *buffer, size_t count) = 0;
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() = 0;
    // Cuts (or extends with zeros) the stream to `size`; the position is left unchanged.
    virtual void Truncate(uint64_t size) = 0;
    virtual void Flush() {}

    // Reads exactly `count` bytes at `position` into a string; fewer at the end of the stream.
    std::string ReadAt(uint64_t position, size_t count);
    size_t Write(const std::string &bytes) { return Write(bytes.data(), bytes.size()); }
};

class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    size_t Read(void *buffer, size_t count) override;
    using Stream::Write;
    size_t Write(const void *buffer, size_t count) override;
    void Seek(uint64_t position) override { pos_ = position; }
    uint64_t Position() const override { return pos_; }
    uint64_t Size() override { return data_.size(); }
    void Truncate(uint64_t size) override { data_.resize(size); }

    const std::string &Bytes() const { return data_; }

private:
    std::string data_;
    uint64_t pos_ = 0;
};

} // namespace tarvo::zip
