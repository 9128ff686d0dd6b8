/*
 * Names the files kept beside an archive (its journal, a journal being written, and tail files)
 * and removes those left behind by dead processes. Temporary names carry a tag of the process id
 * and 16 random hex digits, which ClassifyJournalFileName reads back with the archive's name.
 * ArchiveFolder keeps a descriptor of the folder, so every open, look-up and unlink resolves names
 * against that same folder. RemoveDeadLeftovers lists the folder, keeps the leftovers of this
 * archive whose process is gone, then opens each through OpenOwnFile, tries a lock on it and
 * checks it is still the same file before unlinking it.
 */
#include "zip/JournalFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/FileLock.h"

namespace tarvo::zip {
namespace fs = std::filesystem;
namespace {

constexpr const char *kJournalSuffix = ".journal";
// Must match the "%016llx" width in ProcessTag: a tag is read back only with exactly this many hex
// digits.
constexpr size_t kRandomDigits = 16;
constexpr size_t kMaxListed = 100000; // entries of one folder looked at for leftovers

bool EndsWith(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string ProcessTag() {
    // One generator per thread, so no lock is needed; the pid also starts the tag, so tags of two
    // processes differ even if their random parts match.
    static thread_local std::mt19937_64 random(std::random_device{}() ^ (uint64_t(::getpid()) << 32));
    char text[48];
    std::snprintf(text, sizeof text, "%ld-%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    return text;
}

// Reads "<pid>-<16 hex digits>" at the start of `text`; returns the length read, 0 when it is not there.
size_t ReadProcessTag(const std::string &text, size_t from, long &pid) {
    size_t at = from;
    long value = 0;
    // Example: "1234-" followed by 16 lowercase hex digits gives pid 1234 and a length of 4 + 1 +
    // 16 = 21. At most 10 digits are read, and a pid of 0 is rejected.
    while (at < text.size() && at - from < 10 && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    if (at == from || at >= text.size() || text[at] != '-' || value <= 0)
        return 0;
    ++at;
    // Upper-case hex is refused because ProcessTag only writes lower case.
    for (size_t i = 0; i < kRandomDigits; ++i, ++at)
        if (at >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at])) ||
            (text[at] >= 'A' && text[at] <= 'F'))
            return 0;
    pid = value;
    return at - from;
}

bool ProcessAlive(long pid) {
    // Signal 0 only checks that the process exists; EPERM means it exists under another user, so
    // it counts as alive and its files are kept.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

// An empty path means the current folder. The descriptor stays open so later calls keep working on
// this folder even if its path is renamed.
ArchiveFolder::ArchiveFolder(const fs::path &folder) : path_(folder.empty() ? fs::path(".") : folder) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        const int error = errno;
        if (fd_ >= 0)
            ::close(fd_);
        throw std::system_error(error, std::generic_category(), path_.string());
    }
    identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

ArchiveFolder::~ArchiveFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ArchiveFolder::IdentityOf(const std::string &name, TFileIdentity &identity) const {
    struct stat st {};
    // Does not follow a link: the identity is that of the name itself.
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

void ArchiveFolder::Sync() const {
    ::fsync(fd_);
}

int OpenOwnFile(const ArchiveFolder &folder, const std::string &name, int flags, std::string &problem,
                TFileIdentity *identity) {
    problem.clear();
    int fd;
    do {
        // O_NOFOLLOW turns a link into ELOOP, and O_NONBLOCK keeps a FIFO from blocking the open
        // before fstat refuses it.
        fd = ::openat(folder.Fd(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A missing file returns -1 with `problem` left empty, which callers read as "gone" rather
        // than "refused".
        if (errno == ENOENT)
            return -1;
        problem =
            errno == ELOOP ? "é um link simbólico" : "não pôde ser aberto: " + std::generic_category().message(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = "não é um arquivo comum";
    else if (st.st_uid != ::geteuid())
        problem = "pertence a outro usuário";
    if (!problem.empty()) {
        ::close(fd);
        return -1;
    }
    if (identity)
        *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return fd;
}

std::string JournalName(const std::string &archiveName) {
    return archiveName + kJournalSuffix;
}

std::string NewJournalTempName(const std::string &archiveName) {
    return archiveName + kJournalSuffix + "." + ProcessTag() + ".new";
}

std::string NewTailName(const std::string &archiveName) {
    // Example: archive "a.zip" gives "FC<pid>-<16 hex>.a.zip.tmp".
    return "FC" + ProcessTag() + "." + archiveName + ".tmp";
}

bool IsTailNameOf(const std::string &tailName, const std::string &archiveName) {
    const JournalFileName name = ClassifyJournalFileName(tailName);
    return name.kind == JournalFileName::Kind::Tail && name.archiveName == archiveName;
}

JournalFileName ClassifyJournalFileName(const std::string &fileName) {
    JournalFileName out;
    if (fileName.find('/') != std::string::npos)
        return out;
    long pid = 0;
    // Example: "FC42-" + 16 hex + ".a.zip.tmp": the tag is 19 long, the '.' sits at 21, and the
    // name runs from 22 up to the final ".tmp", giving "a.zip". A name with "FC" and ".tmp" but no
    // valid tag is not checked against the other forms.
    if (fileName.rfind("FC", 0) == 0 && EndsWith(fileName, ".tmp")) {
        const size_t tag = ReadProcessTag(fileName, 2, pid);
        const size_t from = 2 + tag + 1;
        if (tag > 0 && fileName.size() > from + 4 && fileName[2 + tag] == '.') {
            out.kind = JournalFileName::Kind::Tail;
            out.archiveName = fileName.substr(from, fileName.size() - 4 - from);
            out.pid = pid;
        }
        return out;
    }
    if (EndsWith(fileName, kJournalSuffix) && fileName.size() > std::string(kJournalSuffix).size()) {
        out.kind = JournalFileName::Kind::Journal;
        out.archiveName = fileName.substr(0, fileName.size() - std::string(kJournalSuffix).size());
        return out;
    }
    if (EndsWith(fileName, ".new")) {
        const std::string marker = std::string(kJournalSuffix) + ".";
        // The last ".journal." is taken, so an archive name that itself contains ".journal." still
        // splits at the tag. `at == 0` would mean an empty archive name.
        const size_t at = fileName.rfind(marker);
        if (at == std::string::npos || at == 0)
            return out;
        const size_t from = at + marker.size();
        const size_t tag = ReadProcessTag(fileName, from, pid);
        if (tag > 0 && from + tag + 4 == fileName.size()) {
            out.kind = JournalFileName::Kind::JournalTemp;
            out.archiveName = fileName.substr(0, at);
            out.pid = pid;
        }
    }
    return out;
}

std::vector<std::string> RemoveDeadLeftovers(const ArchiveFolder &folder, const std::string &archiveName) {
    std::vector<std::string> candidates;
    std::error_code ec;
    size_t listed = 0;
    // The listing stops at kMaxListed entries or on the first error; the candidates found so far
    // are still handled. The journal itself is never a candidate.
    for (fs::directory_iterator it(folder.Path(), ec), end; !ec && it != end && listed < kMaxListed;
         it.increment(ec), ++listed) {
        const std::string name = it->path().filename().string();
        const JournalFileName what = ClassifyJournalFileName(name);
        if ((what.kind == JournalFileName::Kind::Tail || what.kind == JournalFileName::Kind::JournalTemp) &&
            what.archiveName == archiveName && !ProcessAlive(what.pid))
            candidates.push_back(name);
    }
    std::vector<std::string> removed;
    for (const std::string &name : candidates) {
        std::string problem;
        TFileIdentity identity;
        const int fd = OpenOwnFile(folder, name, O_RDONLY, problem, &identity);
        if (fd < 0)
            continue; // gone, or not ours: left as it is
        platform::FileLock lock = platform::FileLock::TryAcquireOpen(fd);
        ::close(fd);
        TFileIdentity now;
        // The name is checked again to be the file that was opened and locked, so a file put in
        // its place meanwhile is not unlinked.
        if (lock.Held() && folder.IdentityOf(name, now) && now == identity &&
            ::unlinkat(folder.Fd(), name.c_str(), 0) == 0)
            removed.push_back(name);
    }
    // The folder is synced so the removals are durable.
    if (!removed.empty())
        folder.Sync();
    return removed;
}

} // namespace tarvo::zip
