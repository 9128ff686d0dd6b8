/*
 * Serves byte ranges of a stream below a limit from a current window, refilling it on a miss from
 * the window read ahead or by a read made at once. MakeCurrent is where windows change: it waits
 * for any read ahead to finish, swaps in or fills `current_`, then StartAhead passes the next
 * page-aligned range to a thread started on first use. That thread and the caller share `ahead_`
 * and the request fields under `mutex_`, with `pending_` marking that the thread owns `ahead_`.
 * The destructor sets `stop_` and joins the thread, if one was started.
 */
#include "zip/WindowReader.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tarvo::zip {
namespace {

constexpr size_t kWindow = size_t(1) << 20;
constexpr size_t kAlignment = 4096; // what direct reads of any device need (windows start on a page)

// Rounds up to a multiple of 4096: 5000 becomes 8192, and 4096 stays 4096.
size_t RoundUp(uint64_t count) {
    return static_cast<size_t>((count + kAlignment - 1) & ~uint64_t(kAlignment - 1));
}

} // namespace

WindowReader::WindowReader(Stream &stream, uint64_t limit) : stream_(stream), limit_(limit) {}

WindowReader::~WindowReader() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WindowReader::ReadAheadUpTo(uint64_t end) {
    aheadEnd_ = std::min(end, limit_);
}

bool WindowReader::Get(uint64_t position, size_t count, const char *&bytes) {
    // The test subtracts so that position + count cannot overflow: with limit 100, position 90 and
    // count 11, it returns false.
    if (position > limit_ || count > limit_ - position)
        return false;
    if (count == 0) {
        // A zero count needs no window, so no read is made.
        bytes = "";
        return true;
    }
    if (!current_.Holds(position, count))
        MakeCurrent(position, count);
    bytes = current_.buffer.data() + (position - current_.start);
    return true;
}

size_t WindowReader::GetSome(uint64_t position, size_t most, const char *&bytes) {
    if (position >= limit_ || most == 0)
        return 0;
    if (!current_.Holds(position, 1))
        MakeCurrent(position, 1);
    const uint64_t offset = position - current_.start;
    bytes = current_.buffer.data() + offset;
    // The smallest of what was asked, what the window has left after `position`, and what remains
    // before the limit.
    return static_cast<size_t>(std::min<uint64_t>({most, current_.size - offset, limit_ - position}));
}

void WindowReader::MakeCurrent(uint64_t position, size_t count) {
    WaitForAhead();
    if (aheadGood_ && ahead_.Holds(position, count)) {
        std::swap(current_, ahead_);
        aheadGood_ = false;
    } else {
        // The window starts on the page holding `position`: position 5000 gives `from` 4096 and
        // `lead` 904, and at least one window's worth past `position` is read, rounded to whole
        // pages.
        const uint64_t from = position & ~uint64_t(kAlignment - 1);
        const uint64_t lead = position - from;
        Fill(current_, from, RoundUp(lead + std::min<uint64_t>(std::max(count, kWindow), limit_ - position)));
        if (!current_.Holds(position, count))
            throw std::system_error(EIO, std::generic_category(), "short read"); // the file shrank
    }
    StartAhead();
}

void WindowReader::Fill(Window &window, uint64_t from, size_t want) {
    window.size = 0;
    if (want > window.buffer.size())
        window.buffer = PageBuffer(want);
    window.start = from;
    stream_.Seek(from);
    size_t size = 0;
    // Reads until `want` is met or the stream returns 0, so a window cut short at the end of the
    // file keeps only the bytes it got, and Holds then judges it.
    while (size < want) {
        const size_t n = stream_.Read(window.buffer.data() + size, want - size);
        if (n == 0)
            break;
        size += n;
    }
    window.size = size;
}

void WindowReader::WaitForAhead() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
}

// The window after the current one, unless the current one ended with the file or the caller reads no further.
void WindowReader::StartAhead() {
    const uint64_t from = current_.start + current_.size;
    if (current_.size % kAlignment != 0 || from >= aheadEnd_)
        return;
    {
        std::lock_guard lock(mutex_);
        aheadFrom_ = from;
        aheadWant_ = RoundUp(std::min<uint64_t>(kWindow, aheadEnd_ - from));
        pending_ = true;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&WindowReader::ReadAheadLoop, this);
        } catch (const std::system_error &) {
            std::lock_guard lock(mutex_);
            pending_ = false; // no thread to be had: every window is read when it is wanted
            return;
        }
    }
    changed_.notify_all();
}

void WindowReader::ReadAheadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_)
            return;
        const uint64_t from = aheadFrom_;
        const size_t want = aheadWant_;
        // The lock is dropped around Fill so the caller can work meanwhile, and WaitForAhead
        // blocks the caller only until `pending_` is cleared below.
        lock.unlock();
        bool good = true;
        try {
            Fill(ahead_, from, want);
        } catch (...) {
            good = false; // the caller reads it again if it wants it, and meets the error itself
        }
        lock.lock();
        aheadGood_ = good;
        pending_ = false;
        changed_.notify_all();
    }
}

} // namespace tarvo::zip
