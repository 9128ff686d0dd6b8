#pragma once
// Reads forward through a part of a file in large windows, for the archive check: consecutive entries are read
// with one call per window, not one per header and one per data block. Windows start on a 4 KiB boundary of the
// file and land in a buffer aligned the same way, so a file read with direct reads fills the window without a
// copy. While the caller works on one window, the next one up to a bound the caller sets is read on a thread
// of the reader's own: a direct read waits for the device, and the caller would otherwise wait with it.
#include "zip/PageMemory.h"
#include "zip/Stream.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarvo::zip {

class WindowReader {
public:
    // Reads `stream` up to `limit`; the stream is the reader's alone until it is destroyed.
    WindowReader(Stream &stream, uint64_t limit);
    ~WindowReader();
    WindowReader(const WindowReader &) = delete;
    WindowReader &operator=(const WindowReader &) = delete;

    // The caller will read on up to `end` (not past the limit): windows are read ahead up to there, no further.
    void ReadAheadUpTo(uint64_t end);

    // `count` bytes at `position`, valid until the next call; false when they pass the limit. Throws
    // std::system_error when the read fails or the file ends before them.
    bool Get(uint64_t position, size_t count, const char *&bytes);
    // Between 1 and `most` bytes at `position` (fewer where a window ends), valid until the next call; 0 when
    // `position` is at or past the limit. Throws as Get does.
    size_t GetSome(uint64_t position, size_t most, const char *&bytes);

private:
    struct Window {
        PageBuffer buffer;
        uint64_t start = 0;
        size_t size = 0;
        bool Holds(uint64_t position, size_t count) const {
            return size > 0 && position >= start && position - start <= size && count <= size - (position - start);
        }
    };

    // Makes the window holding `count` bytes at `position` the current one, from the one read ahead when it
    // holds them, else read now; then starts reading the next one.
    void MakeCurrent(uint64_t position, size_t count);
    void Fill(Window &window, uint64_t from, size_t want);
    void WaitForAhead();
    void StartAhead();
    void ReadAheadLoop();

    Stream &stream_;
    const uint64_t limit_;
    uint64_t aheadEnd_ = 0;
    Window current_;
    Window ahead_; // the reading thread's while `pending_`

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t aheadFrom_ = 0;
    size_t aheadWant_ = 0;
    bool pending_ = false;   // a window is being read ahead
    bool aheadGood_ = false; // `ahead_` holds what was asked for (a failed read is done again by the caller)
    bool stop_ = false;
    std::thread thread_; // started with the first window read ahead
};

} // namespace tarvo::zip
