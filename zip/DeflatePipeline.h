#pragma once
// Multi-core deflate for the commit: reads the sources of the entries to be stored ahead of the writer,
// compresses blocks of large files and whole small files on all cores, and hands the compressed blocks back to
// the caller's thread strictly in order, so the caller writes the bytes where the format puts them and fires
// every progress event itself, between blocks.
//
// Output of one entry: a raw deflate stream (no zlib header or trailer) made of independently compressed
// blocks. Each block is deflated by BlockDeflater (Compressor.h: the engine and its settings follow the
// entry's level), primed with the last 32 KiB of the entry's previous block as its dictionary; every block but
// the last ends with a sync flush, the last closes the stream. Blocks are concatenated as they come: any
// inflater reads them as one stream. For a stored entry (deflate = false) the blocks are the input bytes
// unchanged.
//
// Memory is bounded: at most `maxBytesInFlight` bytes of input are read ahead (plus their compressed output), so
// the peak does not depend on the size of one file or the number of files.
//
// Use (all calls on the caller's thread; the object is not shared between threads):
//
//   DeflatePipeline pipe;                           // starts its threads
//   for (each entry that has a source, in commit order) pipe.Enqueue({key, path, level, deflate});
//   ...
//   uint64_t size;
//   int err = pipe.Begin(key, size);               // the entry about to be stored; earlier unbegun ones are dropped
//   if (err) -> cannot open (errno)                // native code 33
//   PipelineBlock b;
//   while (pipe.NextBlock(b)) {                    // blocks in order
//       fire progress (done = b.offset, size = b.sourceSize); on cancel: pipe.Cancel(); stop
//       write b.output
//   }
//   PipelineOutcome o = pipe.Finish();            // complete, or short (native code 34); changed while read
//   pipe.Restart() before Begin(key) again to store the same entry anew (retry).
//
// Enqueue may be called at any time (all entries up front is the usual way); read-ahead crosses entry
// boundaries, so small files are compressed in parallel too.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zip/Compressor.h"

namespace tarvo::zip {

struct DeflatePipelineSettings {
    unsigned workers = 0;                // compressing threads; 0: one per core
    size_t maxBytesInFlight = 16u << 20; // input read ahead and not yet taken by the caller (at least 2 blocks)
    // Block size by level: 1-3 read 524288 bytes per block, 7-9 1572864, others 1048576. Tests may shrink it;
    // 0 keeps the rule.
    size_t blockSizeOverride = 0;
    // Opens a source for reading; returns a file descriptor, or -errno. Default: OpenRegularFile (SourceFile.h).
    // Called on the reading thread.
    std::function<int(const std::string &path)> openSource;
};

// One entry whose data is to be read and compressed.
struct PipelineSource {
    uint64_t key = 0;    // the caller's handle (unique among the entries enqueued)
    std::string path;    // source file on disk
    int level = 1;       // compression level 1..9 (Compressor.h); 0 stores
    bool deflate = true; // method 8; false: method 0, the blocks carry the input unchanged
    // The file the collection saw (both 0: any): a source that opens as another file is refused with
    // kReplacedSinceListed before anything of it is read.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// One block of an entry, in order.
struct PipelineBlock {
    uint64_t offset = 0;     // bytes of the source read before this block (the "done" of the progress report)
    uint64_t sourceSize = 0; // the source size asked just before this block was read
    uint32_t inputSize = 0;  // source bytes this block covers
    bool last = false;       // the entry's final block (ends with Z_FINISH)
    BlockBytes output;       // bytes to append to the archive
};

struct PipelineOutcome {
    bool complete = false;       // the whole source was read: bytesRead == sourceSize
    uint64_t bytesRead = 0;      // source bytes covered by the blocks handed out
    uint64_t sourceSize = 0;     // last size asked (for the message of native code 34)
    uint32_t crc32 = 0;          // CRC-32 of the bytes read (final value, already xor-ed)
    uint64_t compressedSize = 0; // sum of the output bytes handed out
    int readError = 0;           // errno when a read failed (0 for a source that only ended early)
    // The source's size, modification or change time moved while it was read (a complete entry may then mix
    // versions of the file): reading it again is the caller's choice (Restart).
    bool changed = false;
};

// A failure of the deflate engine inside the pipeline; not an archiver error (the commit rolls back and passes it on).
class DeflateError : public std::runtime_error {
public:
    DeflateError() : std::runtime_error("error") {}
};

class DeflatePipeline {
public:
    explicit DeflatePipeline(DeflatePipelineSettings settings = {});
    ~DeflatePipeline(); // stops and joins the threads, closes sources, drops everything pending
    DeflatePipeline(const DeflatePipeline &) = delete;
    DeflatePipeline &operator=(const DeflatePipeline &) = delete;

    // Appends an entry to the read-ahead order.
    void Enqueue(PipelineSource source);

    // Starts handing out the entry `key`: entries enqueued before it and not yet begun are dropped (their
    // read-ahead is discarded). Waits until the source is opened and its first block read. Returns 0 and the size at
    // opening, or the errno of the failed open. Throws std::logic_error when `key` was not enqueued (or was already
    // taken).
    int Begin(uint64_t key, uint64_t &sourceSize);

    // The next block of the begun entry, waiting for its compression. False when the entry has no more blocks:
    // its last block was handed out, or its source ended early or failed to read (see Finish).
    // A source is read up to the size it had when it was opened: one that grows meanwhile is stored up to
    // there (and reported as changed), one that shrinks ends early.
    // Throws DeflateError when the deflate engine fails.
    bool NextBlock(PipelineBlock &block);

    // Ends the begun entry (dropping blocks not taken) and tells how it went.
    PipelineOutcome Finish();

    // Makes the entry begun last available to Begin again, from its start, opened anew (the failure action
    // faRetry, or a source that changed while it was read).
    // Read-ahead of later entries is discarded and redone.
    void Restart();

    // Stops at once: pending blocks are dropped, the threads stop reading and compressing (a block being
    // compressed finishes first, a few milliseconds at most). Nothing can be begun afterwards.
    void Cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Deflate block size for a compression level (the input read per block).
size_t DeflateBlockSize(int level);

} // namespace tarvo::zip
