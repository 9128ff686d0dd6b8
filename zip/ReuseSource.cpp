/*
 * Opens the archive a reuse record describes, checks through fstat that it is still the same
 * regular file, and answers for each file about to be stored whether its recorded entry can be
 * copied. The constructor sorts entry indexes by stored name into byName_, so Match finds every
 * entry of a name by binary search. A hit also needs the same source path and file identity, and
 * is still turned down when the name's re-read turn falls on the next generation; each such
 * refusal is counted in rereads_.
 */
#include "zip/ReuseSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <system_error>

namespace tarvo::zip {
namespace {

// FNV-1a: a stable spread of names over the turns (std::hash may differ between builds).
uint32_t NameHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

} // namespace

bool RereadTurn(std::string_view storedName, uint32_t generation) {
    // Example with kRereadTurns 7: a name whose hash leaves 3 mod 7 is on its turn at generations
    // 4, 11, 18 and so on.
    return (NameHash(storedName) + generation) % kRereadTurns == 0;
}

std::unique_ptr<TReuseSource> TReuseSource::Open(TReuseRecord record, std::string &refusal) {
    // O_NONBLOCK keeps a FIFO put in the archive's place from holding the open; O_NOFOLLOW refuses
    // a link there.
    const int fd = ::open(record.archive.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refusal = "o arquivo anterior " + record.archive + " não pôde ser aberto (" +
                  std::generic_category().message(errno) + ")";
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refusal = "o arquivo anterior " + record.archive + " não é um arquivo comum";
        return nullptr;
    }
    // Nothing of the program writes an archive once it is recorded: any change since, even one whose size and
    // modification time were put back, shows in the status-change time.
    if (platform::IdentityFrom(st) != record.identity) {
        ::close(fd);
        refusal = "o arquivo anterior " + record.archive + " mudou desde que foi verificado";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<TReuseSource>(new TReuseSource(std::move(record), fd));
}

TReuseSource::TReuseSource(TReuseRecord record, int fd) : record_(std::move(record)), fd_(fd) {
    byName_.resize(record_.entries.size());
    // Equal names stay next to each other after the sort, which is what lets Match walk them as
    // one run.
    std::iota(byName_.begin(), byName_.end(), 0u);
    std::sort(byName_.begin(), byName_.end(),
              [this](uint32_t a, uint32_t b) { return record_.entries[a].name < record_.entries[b].name; });
}

TReuseSource::~TReuseSource() {
    ::close(fd_);
}

int TReuseSource::Match(const std::string &storedName, const std::string &sourcePath,
                        const platform::FileIdentity &now) const {
    // lower_bound finds the first entry whose name is not less than storedName; the loop then
    // checks every entry of that name, because a name may be recorded more than once with
    // different sources.
    auto at = std::lower_bound(byName_.begin(), byName_.end(), storedName,
                               [this](uint32_t i, const std::string &name) { return record_.entries[i].name < name; });
    for (; at != byName_.end() && record_.entries[*at].name == storedName; ++at) {
        const TReuseEntry &entry = record_.entries[*at];
        if (entry.SourcePath() != sourcePath || entry.state != now)
            continue;
        // The turn is checked only after a full match, so rereads_ counts only unchanged files
        // that were passed over.
        if (RereadTurn(storedName, NextGeneration())) {
            ++rereads_;
            return -1;
        }
        return static_cast<int>(*at);
    }
    return -1;
}

} // namespace tarvo::zip
