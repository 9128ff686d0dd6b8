#include "zip/DeflatePipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "zip/Compressor.h"
#include "zip/SourceFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <thread>

namespace tarvo::zip {

size_t DeflateBlockSize(int level) {
    return BlockSizeForLevel(level);
}

namespace {

constexpr size_t kMaxSlots = 4096;
constexpr size_t kSpareInputs = 4; // kept input buffers: enough for the blocks in flight at 512 KiB // bounds the queue
                                   // for many tiny files as the byte limit does for big ones

// One item of the ordered result queue.
struct Slot {
    enum class Kind { Open, Block, End } kind = Kind::Block;
    uint64_t entry = 0; // global index of the entry in the enqueue order
    // Open
    int openError = 0;
    // Open, Block, End: the size asked last
    uint64_t sourceSize = 0;
    // Block
    uint64_t offset = 0;
    bool last = false;
    int level = 1;
    bool deflate = true;
    BlockBytes input;
    BlockBytes dictionary;
    BlockBytes output;
    uint32_t crc = 0;
    uint32_t inputSize = 0;
    bool done = false;
    bool failed = false;
    // End
    bool complete = false;
    bool changed = false;
    uint64_t bytesRead = 0;
    int readError = 0;
};

using SlotPtr = std::shared_ptr<Slot>;

// Whether the open file moved away from `before` (a failed status counts as a change).
bool ChangedSince(int fd, const platform::FileIdentity &before) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || before != platform::IdentityFrom(st);
}

int DefaultOpen(const std::string &path) {
    return OpenRegularFile(path);
}

} // namespace

struct DeflatePipeline::Impl {
    DeflatePipelineSettings settings;

    std::mutex mutex;
    std::condition_variable readerWake;  // entries added, room freed, stop
    std::condition_variable workerWake;  // work added, stop
    std::condition_variable resultReady; // slot added or finished

    std::deque<PipelineSource> entries; // entries[0] has global index `baseIndex`
    uint64_t baseIndex = 0;
    uint64_t readIndex = 0; // next entry the reader takes
    uint64_t wanted = 0;    // entries below this index are abandoned by the reader
    bool readerStop = false;
    bool workersStop = false;
    bool cancelled = false;

    std::deque<SlotPtr> results; // ordered
    std::deque<SlotPtr> work;    // blocks waiting for a worker
    // Input buffers the workers are done with, for the reader to fill again: a buffer allocated on one thread
    // and freed on another makes the allocator give its pages back and take them anew for every block.
    std::vector<BlockBytes> spareInputs;
    size_t inFlight = 0; // input bytes of unconsumed blocks

    std::thread reader;
    std::vector<std::thread> workers;

    // Caller's side.
    uint64_t nextIndex = 0; // first entry Begin may look for
    bool begun = false;
    bool ended = false;
    uint64_t current = 0;
    PipelineOutcome outcome;

    void StartReader() {
        readerStop = false;
        reader = std::thread([this] { ReaderLoop(); });
    }

    void StopReader() {
        {
            std::lock_guard lock(mutex);
            readerStop = true;
        }
        readerWake.notify_all();
        if (reader.joinable())
            reader.join();
    }

    // Drops every queued result and pending work; the caller holds the lock.
    void DropResultsLocked() {
        results.clear();
        work.clear();
        inFlight = 0;
    }

    void Push(const SlotPtr &slot, bool toWorkers) { PushMany({slot}, toWorkers ? slot : nullptr); }

    // Appends slots of one entry in order under one lock and one wake-up; `toWork` (may be null) also goes to
    // the workers.
    void PushMany(std::initializer_list<SlotPtr> slots, const SlotPtr &toWork) {
        {
            std::lock_guard lock(mutex);
            for (const SlotPtr &slot : slots)
                results.push_back(slot);
            if (toWork)
                work.push_back(toWork);
        }
        resultReady.notify_all();
        if (toWork)
            workerWake.notify_one();
    }

    void ReaderLoop() {
        const size_t maxInFlight = std::max<size_t>(settings.maxBytesInFlight, 1);
        for (;;) {
            PipelineSource source;
            uint64_t index;
            {
                std::unique_lock lock(mutex);
                readerWake.wait(lock, [&] { return readerStop || readIndex < baseIndex + entries.size(); });
                if (readerStop)
                    return;
                index = readIndex++;
                if (index < wanted)
                    continue; // skipped by the caller before it was read
                source = entries[index - baseIndex];
            }
            ReadEntry(index, source, maxInFlight);
        }
    }

    bool Abandoned(uint64_t index) {
        std::lock_guard lock(mutex);
        return readerStop || index < wanted;
    }

    void ReadEntry(uint64_t index, const PipelineSource &source, size_t maxInFlight) {
        auto end = std::make_shared<Slot>();
        end->kind = Slot::Kind::End;
        end->entry = index;

        const SourceReadSeams &seams = TestSeams();
        if (seams.beforeOpen)
            seams.beforeOpen(source.path);
        const int fd = settings.openSource ? settings.openSource(source.path) : DefaultOpen(source.path);
        auto open = std::make_shared<Slot>();
        open->kind = Slot::Kind::Open;
        open->entry = index;
        if (fd < 0) {
            open->openError = -fd;
            Push(open, false);
            return;
        }
        struct stat st {};
        int refused = 0;
        if (fstat(fd, &st) != 0)
            refused = errno;
        else if (!IsCollectedFile(st, source.device, source.inode))
            refused = kReplacedSinceListed;
        if (refused != 0) {
            open->openError = refused;
            ::close(fd);
            Push(open, false);
            return;
        }
        open->sourceSize = static_cast<uint64_t>(st.st_size);
        const platform::FileIdentity before = platform::IdentityFrom(st);
        // The opening is handed out with the first block (and, for a file of one block, with its end): one
        // wake-up of the caller per small file instead of three.
        SlotPtr pendingOpen = open;

        const size_t blockSize =
            settings.blockSizeOverride ? settings.blockSizeOverride : DeflateBlockSize(source.level);
        uint64_t done = 0;
        BlockBytes previousTail;
        for (;;) {
            if (Abandoned(index)) {
                end->readError = ECANCELED;
                break;
            }
            // The file is read up to the size it had when it was opened: a file that keeps growing is not
            // followed for ever, and what it gained meanwhile marks it as changed.
            const uint64_t size = static_cast<uint64_t>(before.size);
            end->sourceSize = size;
            if (done >= size) {
                end->complete = done == size;
                end->changed = ChangedSince(fd, before);
                break;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize, size - done));
            {
                std::unique_lock lock(mutex);
                readerWake.wait(lock, [&] {
                    return readerStop || index < wanted ||
                           ((inFlight == 0 || inFlight + n <= maxInFlight) && results.size() < kMaxSlots);
                });
                if (readerStop || index < wanted)
                    continue; // noticed at the top of the loop
                inFlight += n;
            }
            auto block = std::make_shared<Slot>();
            block->entry = index;
            block->offset = done;
            block->sourceSize = size;
            block->level = source.level;
            block->deflate = source.deflate;
            {
                std::lock_guard lock(mutex);
                if (!spareInputs.empty()) {
                    block->input = std::move(spareInputs.back());
                    spareInputs.pop_back();
                }
            }
            block->input.resize(n);
            if (seams.beforeRead)
                seams.beforeRead(source.path, done);
            size_t got = 0;
            int readError = 0;
            while (got < n) {
                const ssize_t r = pread(fd, block->input.data() + got, n - got, static_cast<off_t>(done + got));
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) {
                    readError = r < 0 ? errno : 0;
                    break;
                }
                got += static_cast<size_t>(r);
            }
            if (got < n) { // the source ended early or failed: nothing of this block is handed out
                std::lock_guard lock(mutex);
                inFlight -= n;
                end->readError = readError;
                end->complete = false;
                readerWake.notify_all();
                break;
            }
            block->inputSize = static_cast<uint32_t>(n);
            block->last = done + n >= size;
            block->dictionary = std::move(previousTail);
            const size_t tail = std::min(n, kDeflateDictionarySize);
            previousTail.assign(block->input.end() - static_cast<ptrdiff_t>(tail), block->input.end());
            done += n;
            if (block->last) { // a stream finished with Z_FINISH takes no further block
                end->complete = true;
                end->changed = ChangedSince(fd, before);
                end->sourceSize = done;
                end->bytesRead = done;
                ::close(fd);
                if (pendingOpen)
                    PushMany({pendingOpen, block, end}, block);
                else
                    PushMany({block, end}, block);
                return;
            }
            if (pendingOpen)
                PushMany({pendingOpen, block}, block);
            else
                Push(block, true);
            pendingOpen.reset();
        }
        end->bytesRead = done;
        ::close(fd);
        if (pendingOpen)
            PushMany({pendingOpen, end}, nullptr);
        else
            Push(end, false);
    }

    void WorkerLoop() {
        BlockDeflater deflater;
        BlockBytes scratch; // room for the worst case of a block, kept between blocks
        for (;;) {
            SlotPtr slot;
            {
                std::unique_lock lock(mutex);
                workerWake.wait(lock, [&] { return workersStop || !work.empty(); });
                if (workersStop)
                    return;
                slot = std::move(work.front());
                work.pop_front();
            }
            slot->crc = Crc32(0, slot->input.data(), slot->input.size());
            bool ok = true;
            if (slot->deflate) {
                try {
                    deflater.Deflate(slot->level, slot->dictionary.data(), slot->dictionary.size(), slot->input.data(),
                                     slot->input.size(), slot->last, scratch);
                    // Blocks wait for the writer: each holds what it needs, not the worst case.
                    slot->output.assign(scratch.begin(), scratch.end());
                } catch (const CompressionError &) {
                    ok = false;
                }
            } else
                slot->output = std::move(slot->input);
            if (slot->input.capacity() > 0) {
                std::lock_guard lock(mutex);
                if (spareInputs.size() < kSpareInputs)
                    spareInputs.push_back(std::move(slot->input));
            }
            BlockBytes().swap(slot->input);
            BlockBytes().swap(slot->dictionary);
            {
                std::lock_guard lock(mutex);
                slot->failed = !ok;
                slot->done = true;
            }
            resultReady.notify_all();
        }
    }

    // Waits for the front slot; the caller holds the lock. Null when nothing more can come.
    SlotPtr FrontLocked(std::unique_lock<std::mutex> &lock) {
        resultReady.wait(lock, [&] { return !results.empty() || cancelled; });
        return cancelled ? nullptr : results.front();
    }

    void PopLocked() {
        const SlotPtr &slot = results.front();
        if (slot->kind == Slot::Kind::Block)
            inFlight -= slot->inputSize ? slot->inputSize : 0;
        results.pop_front();
        readerWake.notify_all();
    }
};

DeflatePipeline::DeflatePipeline(DeflatePipelineSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    unsigned workers = impl_->settings.workers;
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i)
        impl_->workers.emplace_back([this] { impl_->WorkerLoop(); });
    impl_->StartReader();
}

DeflatePipeline::~DeflatePipeline() {
    impl_->StopReader();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->workersStop = true;
        impl_->DropResultsLocked();
    }
    impl_->workerWake.notify_all();
    for (auto &w : impl_->workers)
        w.join();
}

void DeflatePipeline::Enqueue(PipelineSource source) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->entries.push_back(std::move(source));
    }
    impl_->readerWake.notify_all();
}

int DeflatePipeline::Begin(uint64_t key, uint64_t &sourceSize) {
    Impl &d = *impl_;
    if (d.begun && !d.ended)
        Finish();
    std::unique_lock lock(d.mutex);
    if (d.cancelled)
        throw std::logic_error("deflate pipeline cancelled");
    uint64_t index = std::max(d.nextIndex, d.baseIndex);
    while (index < d.baseIndex + d.entries.size() && d.entries[index - d.baseIndex].key != key)
        ++index;
    if (index >= d.baseIndex + d.entries.size())
        throw std::logic_error("deflate pipeline: entry not enqueued");
    d.wanted = index;
    d.readerWake.notify_all();
    // Entries before this one are no longer needed; the current one is kept for Restart.
    while (d.baseIndex < index) {
        d.entries.pop_front();
        ++d.baseIndex;
    }
    for (;;) {
        SlotPtr slot = d.FrontLocked(lock);
        if (!slot)
            throw std::logic_error("deflate pipeline cancelled");
        if (slot->entry < index) {
            d.PopLocked();
            continue;
        }
        d.PopLocked(); // the Open slot of this entry comes first
        d.nextIndex = index + 1;
        d.current = index;
        d.begun = true;
        d.ended = slot->openError != 0;
        d.outcome = PipelineOutcome{};
        d.outcome.sourceSize = slot->sourceSize;
        sourceSize = slot->sourceSize;
        return slot->openError;
    }
}

bool DeflatePipeline::NextBlock(PipelineBlock &block) {
    Impl &d = *impl_;
    if (!d.begun || d.ended)
        return false;
    std::unique_lock lock(d.mutex);
    SlotPtr slot = d.FrontLocked(lock);
    if (!slot)
        return false;
    if (slot->kind == Slot::Kind::End) {
        d.outcome.complete = slot->complete && d.outcome.bytesRead == slot->sourceSize;
        d.outcome.changed = slot->changed;
        d.outcome.sourceSize = slot->sourceSize;
        d.outcome.readError = slot->readError;
        d.ended = true;
        d.PopLocked();
        return false;
    }
    d.resultReady.wait(lock, [&] { return slot->done || d.cancelled; });
    if (d.cancelled)
        return false;
    if (slot->failed)
        throw DeflateError();
    block.offset = slot->offset;
    block.sourceSize = slot->sourceSize;
    block.inputSize = slot->inputSize;
    block.last = slot->last;
    block.output = std::move(slot->output);
    d.outcome.crc32 =
        d.outcome.bytesRead == 0
            ? slot->crc
            : static_cast<uint32_t>(crc32_combine(d.outcome.crc32, slot->crc, static_cast<z_off_t>(slot->inputSize)));
    d.outcome.bytesRead += slot->inputSize;
    d.outcome.compressedSize += block.output.size();
    d.outcome.sourceSize = slot->sourceSize;
    d.PopLocked();
    return true;
}

PipelineOutcome DeflatePipeline::Finish() {
    Impl &d = *impl_;
    if (d.begun && !d.ended) {
        {
            std::lock_guard lock(d.mutex);
            if (d.wanted <= d.current)
                d.wanted = d.current + 1; // the reader leaves the rest of this source alone
        }
        d.readerWake.notify_all();
        std::unique_lock lock(d.mutex);
        for (;;) {
            SlotPtr slot = d.FrontLocked(lock);
            if (!slot || slot->entry > d.current)
                break;
            const bool end = slot->kind == Slot::Kind::End;
            if (slot->kind == Slot::Kind::Block && !slot->done) {
                d.resultReady.wait(lock, [&] { return slot->done || d.cancelled; });
                if (d.cancelled)
                    break;
            }
            d.PopLocked();
            if (end)
                break;
        }
        d.outcome.complete = false;
        d.ended = true;
    }
    if (d.outcome.bytesRead == 0)
        d.outcome.crc32 = 0;
    return d.outcome;
}

void DeflatePipeline::Restart() {
    Impl &d = *impl_;
    if (!d.begun)
        return;
    d.StopReader();
    {
        std::lock_guard lock(d.mutex);
        d.DropResultsLocked();
        d.readIndex = d.current;
        d.wanted = d.current;
        d.nextIndex = d.current;
        d.begun = false;
        d.ended = false;
    }
    d.StartReader();
}

void DeflatePipeline::Cancel() {
    Impl &d = *impl_;
    d.StopReader();
    {
        std::lock_guard lock(d.mutex);
        d.cancelled = true;
        d.workersStop = true;
        d.DropResultsLocked();
    }
    d.workerWake.notify_all();
    d.resultReady.notify_all();
}

} // namespace tarvo::zip
