// The multi-core deflate pipeline: its output read back with zlib's raw inflate, CRC-32 and block layout,
// order across many entries, skipping, retry, cancel and sources that fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "zip/Compressor.h"
#include "zip/DeflatePipeline.h"
#include "zip/SourceFile.h"

namespace fs = std::filesystem;
using namespace tarvo::zip;
using tarvo::testing::MakeFifo;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Negative window bits make zlib expect a raw deflate stream with no header or trailer, as the
// pipeline's blocks are concatenated without one.
std::string Inflate(const std::string &raw, bool *sawEnd) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    std::string out;
    char buffer[65536];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    int rc = Z_OK;
    // The loop repeats while inflate reports progress and either input remains or the 64 KiB
    // buffer filled up, which may mean more output is pending.
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
    *sawEnd = rc == Z_STREAM_END && zs.avail_in == 0; // the final block ends exactly where the data ends
    inflateEnd(&zs);
    return out;
}

// Text-like data that compresses, mixed with random stretches that do not.
std::string Content(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(size);
    const char *words[] = {"backup ", "arquivo ", "Relatório ", "posto ", "combustível ", "\n"};
    while (s.size() < size) {
        // About one step in eight emits up to 200 random bytes that do not compress; the other
        // steps append one of the six words.
        if (rng() % 8 == 0)
            for (int i = 0; i < 200 && s.size() < size; ++i)
                s.push_back(static_cast<char>(rng()));
        else
            s += words[rng() % 6];
    }
    // The last word can overshoot the requested size, so the string is trimmed to the exact
    // length.
    s.resize(size);
    return s;
}

// Collects what one entry produced: the error from Begin, the concatenated output, each block and
// the final outcome.
struct Stored {
    int openError = 0;
    std::string data;
    std::vector<PipelineBlock> blocks;
    PipelineOutcome outcome;
};

// The calls must come in this order: Begin for the key, NextBlock until it returns false, then
// Finish for the outcome.
Stored Take(DeflatePipeline &pipe, uint64_t key) {
    Stored s;
    uint64_t size = 0;
    s.openError = pipe.Begin(key, size);
    PipelineBlock b;
    while (pipe.NextBlock(b)) {
        s.data.append(b.output.begin(), b.output.end());
        s.blocks.push_back(b);
    }
    s.outcome = pipe.Finish();
    return s;
}

class Pipeline : public ::testing::Test {
protected:
    // Each file's content is also kept under its path, so results can be compared with the exact
    // source bytes.
    fs::path Make(const std::string &name, const std::string &content) {
        const fs::path p = dir / name;
        WriteFileBytes(p, content);
        sources[p.string()] = content;
        return p;
    }
    TempDir dir;
    std::map<std::string, std::string> sources;
};

TEST_F(Pipeline, EverySizeInflatesBackWithItsCrcAndSyncFlushedBlocks) {
    const size_t block = DeflateBlockSize(1);
    // The test expects a 524,288-byte block (512 KiB) when 1 is passed.
    ASSERT_EQ(block, 524288u);
    // The sizes bracket the block edges: 0 gives no block, block gives one, block + 1 gives two,
    // and 3 * block + 12345 gives four.
    const size_t sizes[] = {0, 1, 100, block - 1, block, block + 1, 3 * block + 12345};
    DeflatePipeline pipe;
    std::vector<fs::path> paths;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        paths.push_back(Make("f" + std::to_string(i), Content(sizes[i], unsigned(i))));
        pipe.Enqueue({i, paths.back().string(), 1, true});
    }
    for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        const std::string &source = sources[paths[i].string()];
        Stored s = Take(pipe, i);
        EXPECT_EQ(s.openError, 0);
        EXPECT_TRUE(s.outcome.complete);
        EXPECT_EQ(s.outcome.bytesRead, sizes[i]);
        EXPECT_EQ(s.outcome.compressedSize, s.data.size());
        EXPECT_EQ(s.outcome.crc32, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(source.data()),
                                                               static_cast<uInt>(source.size()))));
        // The count rounds up: (block + 1 + block - 1) / block gives 2, and size 0 gives (block -
        // 1) / block, which is 0.
        ASSERT_EQ(s.blocks.size(), (sizes[i] + block - 1) / block);
        uint64_t offset = 0;
        for (size_t k = 0; k < s.blocks.size(); ++k) {
            const PipelineBlock &b = s.blocks[k];
            // Offsets follow one another without gaps: each block starts where the input of the
            // previous ones ended.
            EXPECT_EQ(b.offset, offset);
            EXPECT_EQ(b.sourceSize, sizes[i]);
            EXPECT_EQ(b.last, k + 1 == s.blocks.size());
            offset += b.inputSize;
            if (!b.last) { // Z_SYNC_FLUSH leaves the empty stored block 00 00 FF FF at the end
                ASSERT_GE(b.output.size(), 4u);
                EXPECT_EQ(std::vector<uint8_t>(b.output.end() - 4, b.output.end()),
                          std::vector<uint8_t>({0x00, 0x00, 0xFF, 0xFF}));
            }
        }
        // A zero-size entry yields no blocks, so it has nothing to inflate.
        if (sizes[i] > 0) {
            bool sawEnd = false;
            EXPECT_EQ(Inflate(s.data, &sawEnd), source);
            EXPECT_TRUE(sawEnd);
        }
    }
}

TEST_F(Pipeline, DictionaryPrimingKeepsTheRatioOfOneStream) {
    // 4 << 20 bytes is 4 MiB, eight blocks of 512 KiB at the default size.
    const std::string source = Content(4 << 20, 7);
    const fs::path p = Make("big", source);
    DeflatePipeline pipe;
    pipe.Enqueue({1, p.string(), 1, true});
    const Stored s = Take(pipe, 1);
    // The same data as one stream of the same engine: without the dictionaries every block would start cold.
    BlockDeflater deflater;
    BlockBytes one;
    // The reference is the whole source deflated in one call with the final flag set, so it has no
    // block boundaries.
    deflater.Deflate(1, nullptr, 0, reinterpret_cast<const uint8_t *>(source.data()), source.size(), true, one);
    const size_t oneSize = one.size();
    // The blocks together may be at most 1% larger than that single stream.
    EXPECT_LT(double(s.data.size()), double(oneSize) * 1.01);
    bool sawEnd = false;
    EXPECT_EQ(Inflate(s.data, &sawEnd), source);
}

TEST_F(Pipeline, ManySmallFilesComeBackInOrderAndStoredEntriesAreUnchanged) {
    DeflatePipelineSettings settings;
    settings.maxBytesInFlight = 64 * 1024; // far less than the total: read-ahead must wait for the caller
    DeflatePipeline pipe(settings);
    std::vector<fs::path> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(Make("s" + std::to_string(i), Content(size_t(i) * 97, unsigned(i))));
        // Keys run from 1000 to 1299; every fifth entry has false in its last field and must come
        // back as the source bytes unchanged; the third field cycles through 1 to 9; entry 0 is an
        // empty file.
        pipe.Enqueue({uint64_t(1000 + i), paths.back().string(), 1 + i % 9, i % 5 != 0});
    }
    for (int i = 0; i < 300; ++i) {
        const Stored s = Take(pipe, uint64_t(1000 + i));
        const std::string &source = sources[paths[size_t(i)].string()];
        ASSERT_TRUE(s.outcome.complete) << i;
        if (i % 5 == 0) {
            // Entries with the last field false are compared as they were written, not inflated.
            EXPECT_EQ(s.data, source) << i;
        } else if (!source.empty()) {
            bool sawEnd = false;
            EXPECT_EQ(Inflate(s.data, &sawEnd), source) << i;
        }
    }
}

TEST_F(Pipeline, SkipRetryAndOpenFailure) {
    DeflatePipelineSettings settings;
    // With 4,096-byte blocks, a 50,000-byte file yields 13 blocks: 12 full ones (49,152 bytes) and
    // one of 848.
    settings.blockSizeOverride = 4096;
    DeflatePipeline pipe(settings);
    const fs::path a = Make("a", Content(50000, 1));
    const fs::path b = Make("b", Content(50000, 2));
    pipe.Enqueue({1, a.string(), 1, true});
    pipe.Enqueue({2, (dir / "missing").string(), 1, true});
    pipe.Enqueue({3, b.string(), 1, true});
    pipe.Enqueue({4, a.string(), 1, true});

    uint64_t size = 0;
    EXPECT_EQ(pipe.Begin(2, size), ENOENT); // entry 1 was never begun: it is dropped
    PipelineBlock block;
    // A failed Begin leaves no block to take.
    EXPECT_FALSE(pipe.NextBlock(block));

    // Entry 3: take two blocks, then retry from the start.
    ASSERT_EQ(pipe.Begin(3, size), 0);
    EXPECT_EQ(size, 50000u);
    ASSERT_TRUE(pipe.NextBlock(block));
    ASSERT_TRUE(pipe.NextBlock(block));
    // The second block of entry 3 starts right after the first 4,096 bytes.
    EXPECT_EQ(block.offset, 4096u);
    // After the restart, Take begins entry 3 again from offset 0.
    pipe.Restart();
    Stored again = Take(pipe, 3);
    ASSERT_TRUE(again.outcome.complete);
    EXPECT_EQ(again.blocks.front().offset, 0u);
    bool sawEnd = false;
    EXPECT_EQ(Inflate(again.data, &sawEnd), sources[b.string()]);
    // Later entries still come after a retry.
    Stored last = Take(pipe, 4);
    EXPECT_EQ(Inflate(last.data, &sawEnd), sources[a.string()]);
    EXPECT_THROW(pipe.Begin(1, size), std::logic_error); // already passed
}

// What the reader meets in place of the file it was given: each is refused on opening, before anything of it
// is read (a FIFO without waiting for a writer), and a file that grows while it is read is read up to its size
// at opening and reported as changed.
TEST_F(Pipeline, OnlyTheCollectedRegularFileIsReadAndUpToItsSizeAtOpening) {
    const fs::path a = Make("a", Content(50000, 4));
    const fs::path other = Make("outro", Content(1000, 5));
    MakeFifo(dir / "fila");
    // Every case is enqueued with a's device and inode, so the file `outro`, found under another
    // name, comes back as kReplacedSinceListed.
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    const uint64_t device = st.st_dev, inode = st.st_ino;
    struct Case {
        const char *name;
        fs::path path;
        int openError;
    } cases[] = {
        {"the file collected", a, 0},
        {"another file under its name", other, kReplacedSinceListed},
        {"a FIFO", dir / "fila", kNotRegularFile},
        {"a folder", dir.path(), EISDIR},
    };
    DeflatePipelineSettings settings;
    settings.blockSizeOverride = 4096;
    DeflatePipeline pipe(settings);
    uint64_t key = 0;
    for (const Case &c : cases)
        pipe.Enqueue({++key, c.path.string(), 1, true, device, inode});
    key = 0;
    for (const Case &c : cases) {
        const Stored s = Take(pipe, ++key);
        EXPECT_EQ(s.openError, c.openError) << c.name;
        // An entry refused on opening yields no block at all.
        EXPECT_EQ(s.blocks.empty(), c.openError != 0) << c.name;
    }

    // The seam appends 4 bytes to a just before it is read; the entry must still stop at the
    // 50,000 bytes it had when opened, and be marked as changed.
    TestSeams().beforeRead = [&](const std::string &path, uint64_t) {
        if (path == a.string())
            WriteFileBytes(a, sources[a.string()] + "mais");
    };
    pipe.Enqueue({++key, a.string(), 1, true, device, inode});
    const Stored grown = Take(pipe, key);
    // The seams are reset here so later tests read files without the hook.
    TestSeams() = SourceReadSeams{};
    EXPECT_TRUE(grown.outcome.complete);
    EXPECT_TRUE(grown.outcome.changed);
    EXPECT_EQ(grown.outcome.bytesRead, 50000u);
    bool sawEnd = false;
    EXPECT_EQ(Inflate(grown.data, &sawEnd), sources[a.string()]);
    EXPECT_TRUE(sawEnd);
}

TEST_F(Pipeline, FinishingEarlyLeavesTheEntryIncomplete) {
    DeflatePipelineSettings settings;
    // With 8,192-byte blocks, Finish after one block reports exactly 8,192 bytes read and the
    // entry incomplete.
    settings.blockSizeOverride = 8192;
    DeflatePipeline pipe(settings);
    const fs::path a = Make("a", Content(100000, 3));
    pipe.Enqueue({1, a.string(), 1, true});
    uint64_t size = 0;
    ASSERT_EQ(pipe.Begin(1, size), 0);
    PipelineBlock block;
    ASSERT_TRUE(pipe.NextBlock(block));
    const PipelineOutcome o = pipe.Finish();
    EXPECT_FALSE(o.complete);
    EXPECT_EQ(o.bytesRead, 8192u);
}

TEST_F(Pipeline, SourceThatEndsBeforeItsSizeIsShort) {
    // sysfs files claim 4096 bytes and hold fewer.
    const std::string liar = "/sys/kernel/mm/transparent_hugepage/enabled";
    ASSERT_TRUE(fs::exists(liar)) << liar << " is missing: the tests need sysfs mounted at /sys";
    DeflatePipeline pipe;
    pipe.Enqueue({1, liar, 1, true});
    const Stored s = Take(pipe, 1);
    EXPECT_FALSE(s.outcome.complete);
    // The size reported is the 4,096 claimed on opening, while no byte is counted as read and the
    // entry is incomplete.
    EXPECT_EQ(s.outcome.sourceSize, 4096u);
    EXPECT_EQ(s.outcome.bytesRead, 0u);
}

TEST_F(Pipeline, CancelStopsAtOnceInTheMiddleOfALargeSource) {
    const fs::path p = dir / "large";
    {
        // The file is 64 chunks of 1 MiB, 64 MiB in all, so plenty of input is left when Cancel
        // comes after the first block.
        std::string chunk = Content(1 << 20, 9);
        std::FILE *f = std::fopen(p.c_str(), "wb");
        for (int i = 0; i < 64; ++i)
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }
    DeflatePipeline pipe;
    pipe.Enqueue({1, p.string(), 1, true});
    uint64_t size = 0;
    ASSERT_EQ(pipe.Begin(1, size), 0);
    PipelineBlock block;
    ASSERT_TRUE(pipe.NextBlock(block));
    const auto start = std::chrono::steady_clock::now();
    pipe.Cancel();
    EXPECT_FALSE(pipe.NextBlock(block));
    // The next NextBlock must return false in under a second, so the work still pending does not
    // run first.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // After Cancel, beginning any entry again throws.
    EXPECT_THROW(pipe.Begin(1, size), std::logic_error);
}

} // namespace
