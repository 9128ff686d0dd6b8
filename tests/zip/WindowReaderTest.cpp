#include "zip/WindowReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>

#include "tests/support/ArchiveFixture.h"
#include "zip/Stream.h"

using tarvo::zip::MemoryStream;
using tarvo::zip::Stream;
using tarvo::zip::WindowReader;

namespace {

// A file in memory that remembers the furthest byte any read reached.
class WatchedStream final : public Stream {
public:
    explicit WatchedStream(std::string bytes) : inner_(std::move(bytes)) {}
    size_t Read(void *buffer, size_t count) override {
        size_t n = inner_.Read(buffer, count);
        for (uint64_t end = inner_.Position(), seen = furthest.load(); end > seen;)
            if (furthest.compare_exchange_weak(seen, end))
                break;
        return n;
    }
    size_t Write(const void *, size_t) override { return 0; }
    void Seek(uint64_t position) override { inner_.Seek(position); }
    uint64_t Position() const override { return inner_.Position(); }
    uint64_t Size() override { return inner_.Size(); }
    void Truncate(uint64_t) override {}
    std::atomic<uint64_t> furthest{0};

private:
    MemoryStream inner_;
};

constexpr size_t kMiB = size_t(1) << 20;

} // namespace

// Reading front to back in pieces of any size gives the file's bytes, across the windows read ahead, and
// nothing past the bound the reader was given is read.
TEST(WindowReaderTest, ReadsForwardAcrossWindowsAndNotPastItsBound) {
    const std::string file = tarvo::zip::testing::NoiseBytes(5 * kMiB + 777, 9);
    const uint64_t bound = 3 * kMiB + 5000, limit = file.size() - 100;
    for (size_t piece : {size_t(1000), size_t(300000), kMiB + 1}) {
        SCOPED_TRACE(piece);
        WatchedStream stream(file);
        std::string read;
        {
            WindowReader reader(stream, limit);
            reader.ReadAheadUpTo(bound);
            const char *bytes = nullptr;
            for (uint64_t at = 123; at < bound;) {
                size_t n = reader.GetSome(at, static_cast<size_t>(std::min<uint64_t>(piece, bound - at)), bytes);
                ASSERT_GT(n, 0u);
                read.append(bytes, n);
                at += n;
            }
            EXPECT_EQ(read, file.substr(123, bound - 123));
            EXPECT_FALSE(reader.Get(limit - 5, 6, bytes)); // past the limit
            EXPECT_EQ(reader.GetSome(limit, 10, bytes), 0u);
        }
        // The last window is read whole (rounded to 4 KiB), and read ahead no further than the bound.
        EXPECT_LT(stream.furthest.load(), bound + kMiB + 4096);
    }
}

TEST(WindowReaderTest, BytesAcrossTwoWindowsComeWhole) {
    const std::string file = tarvo::zip::testing::NoiseBytes(3 * kMiB, 3);
    MemoryStream stream(file);
    WindowReader reader(stream, file.size());
    reader.ReadAheadUpTo(file.size());
    const char *bytes = nullptr;
    ASSERT_EQ(reader.GetSome(0, 10, bytes), 10u); // the first window, and the next one read ahead
    ASSERT_TRUE(reader.Get(kMiB - 10, 30, bytes));
    EXPECT_EQ(std::string(bytes, 30), file.substr(kMiB - 10, 30));
    ASSERT_EQ(reader.GetSome(2 * kMiB, 10, bytes), 10u);
    EXPECT_EQ(std::string(bytes, 10), file.substr(2 * kMiB, 10));
}

TEST(WindowReaderTest, AFileShorterThanItsLimitIsAReadError) {
    const std::string file = tarvo::zip::testing::NoiseBytes(3 * kMiB, 2);
    MemoryStream stream(file);
    WindowReader reader(stream, 10 * kMiB);
    reader.ReadAheadUpTo(10 * kMiB);
    const char *bytes = nullptr;
    EXPECT_EQ(reader.GetSome(kMiB, 100, bytes), 100u);
    EXPECT_THROW(reader.Get(3 * kMiB - 10, 20, bytes), std::system_error);
}
