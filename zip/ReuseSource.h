#pragma once
// Where the entries of unchanged files come from: the previous archive of the same files, opened and proved to
// be the very archive its record describes, and the record's entries looked up by stored name. A file is
// unchanged when its size, modification and status-change times, inode and device are all what the record
// holds; a file rewritten in place with its old size and time put back still has a new status-change time.
//
// The rolling re-read: at each record written for the same files, about a seventh of them are read and
// compressed again although unchanged, in turns, so every file is read again at least every kRereadTurns
// records and a fault that no metadata shows cannot live long.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RegularFile.h"
#include "zip/ReuseRecord.h"

namespace tarvo::zip {

inline constexpr uint32_t kRereadTurns = 7;

// Whether the file with this stored name is read again in the run that writes record `generation`.
bool RereadTurn(std::string_view storedName, uint32_t generation);

class TReuseSource {
public:
    // Opens the record's archive for reading (no link followed) and keeps it open; nullptr with `refusal`
    // (Portuguese) when it is gone or not the archive the record describes (another file, or one changed
    // since: its size, modification or status-change time).
    static std::unique_ptr<TReuseSource> Open(TReuseRecord record, std::string &refusal);
    ~TReuseSource();
    TReuseSource(const TReuseSource &) = delete;
    TReuseSource &operator=(const TReuseSource &) = delete;

    // The index of the recorded entry for this file when it is unchanged and not on its turn to be read
    // again; else -1.
    int Match(const std::string &storedName, const std::string &sourcePath, const platform::FileIdentity &now) const;
    TReuseEntry Entry(int index) const { return record_.entries[static_cast<size_t>(index)]; }
    // Files that Match passed over for the rolling re-read, since the source was opened.
    int RereadCount() const { return rereads_; }
    int Descriptor() const { return fd_; }
    const std::string &Archive() const { return record_.archive; }
    // The generation of the record the next archive writes (one more than this record's).
    uint32_t NextGeneration() const { return record_.generation + 1; }

private:
    TReuseSource(TReuseRecord record, int fd);
    TReuseRecord record_;
    int fd_;
    std::vector<uint32_t> byName_; // entry indexes sorted by stored name
    mutable int rereads_ = 0;
};

} // namespace tarvo::zip
