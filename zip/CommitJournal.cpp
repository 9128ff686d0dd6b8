/*
 * Makes a commit that rewrites an archive undoable after a kill. Before the archive changes, a
 * journal authenticated with a per-user HMAC-SHA-256 key records the old size, the write start and
 * the identities of the folder, the journal and the archive, and it either embeds the old bytes
 * from the write start on or names a saved tail file that holds them. The journal is written under
 * a temporary name, locked and hard-linked into place, and the writer keeps that lock for as long
 * as the commit lives. Recovery takes the lock and proves the journal by its HMAC and the
 * identities it names. It then truncates the archive to the write start and copies the saved bytes
 * back, or deletes a new archive, and only after that removes the tail and the journal;
 * RecoverCommitJournals does this for each archive a folder holds journal files for.
 */
#include "zip/CommitJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/Hmac.h"
#include "platform/SecretBox.h"
#include "zip/ByteBuffer.h"
#include "zip/FileStream.h"
#include "zip/JournalFiles.h"

namespace tarvo::zip {
namespace fs = std::filesystem;
namespace {

// Layout: magic (8), flags u32 (1: new archive), old size u64, write start u64, the folder's, the journal's
// and the archive's device and inode (u64 each; the archive's 0 for a new archive), the archive's name and the
// saved tail's name (u32 length and bytes each), saved length u64 and bytes, then the HMAC-SHA-256 of
// everything before it.
constexpr char kMagic[8] = {'T', 'A', 'R', 'V', 'O', 'J', 'N', '2'};
// The fixed part is 76 bytes: the magic (8), the flags (4), the old size (8), the write start (8)
// and six u64 device and inode values for the folder, the journal and the archive.
constexpr size_t kFixedSize = 8 + 4 + 8 + 8 + 6 * 8;
constexpr size_t kMaxName = 255;
// 2 GiB; Load allows 4096 bytes more, for the header (at most 602 bytes) and the HMAC.
constexpr uint64_t kMaxSaved = 1ull << 31; // bytes a journal may hold: an old central directory and end records
// 1 MiB, the unit in which saved bytes are hashed and copied.
constexpr size_t kChunk = 1 << 20;
constexpr const char *kKeyPurpose = "commit journal";

// Fault injection for the tests of processes working side by side: TARVO_PAUSA_APOS_REGISTRO holds a writer
// once its journal is in place, so another process certainly meets a live one. A number: that many
// milliseconds; otherwise a file's path: for as long as that file exists. Never more than a minute.
void PauseIfAsked() {
    const char *value = std::getenv("TARVO_PAUSA_APOS_REGISTRO");
    // When the variable is unset or empty, nothing waits.
    if (!value || !*value)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char *end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // Only a value that parses wholly as a number is taken as milliseconds: "250" sleeps 250 ms. A
    // negative number puts the deadline in the past, so it returns at once.
    if (*end == '\0') {
        std::this_thread::sleep_until(
            std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)));
        return;
    }
    struct stat st {};
    // Polls every 5 ms until the file is gone or the minute is up; a path that does not exist
    // returns at once.
    while (::stat(value, &st) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

[[noreturn]] void Fail(int error, const std::string &what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The journal's key. Without it no journal can be written, and no commit starts: a commit that a kill could
// leave half-done with nothing to put it back is not made.
std::string UserKey(const fs::path &journal) {
    try {
        return platform::DeriveUserKey(kKeyPurpose);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error("Não foi possível gravar o registro " + journal.string() +
                                 ": a chave deste usuário não pôde ser criada nem lida (" + e.what() +
                                 "); nada foi gravado.");
    }
}

// Owns one file descriptor and closes it on destruction or on Reset; -1 means it holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // An interrupted write is retried rather than failing the whole write.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so ENOSPC is set here and a caller that reports
            // errno has a reason to give.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads or writes (`transfer` is pread or pwrite) all of `size` bytes at `at`; false on an error or the end.
template <typename Transfer, typename Byte>
bool WholeAt(Transfer transfer, int fd, Byte *data, size_t size, uint64_t at) {
    while (size > 0) {
        const ssize_t n = transfer(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        // For pread a return of 0 is the end of the file, so a file that is too short fails the
        // read rather than leaving the buffer partly filled.
        if (n <= 0)
            return false;
        data += n;
        at += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAllAt(int fd, void *data, size_t size, uint64_t at) {
    return WholeAt(::pread, fd, static_cast<char *>(data), size, at);
}

bool WriteAllAt(int fd, const void *data, size_t size, uint64_t at) {
    return WholeAt(::pwrite, fd, static_cast<const char *>(data), size, at);
}

bool ValidName(const std::string &name) {
    // Accepts only a single path component of 1 to 255 bytes: not "." or "..", with no slash and
    // no NUL, so a name from a journal cannot point outside its folder.
    return !name.empty() && name.size() <= kMaxName && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// A journal read back and proven: its contents, where the saved bytes lie in it, and the identities it names.
struct ReadJournal {
    TCommitJournal journal;
    uint64_t savedOffset = 0;
    uint64_t savedLength = 0;
    TFileIdentity folder, self, archive;
    std::string archiveName;
};

// Reads and checks a journal; returns what is wrong with it (Portuguese), empty when it is this program's own.
std::string Load(int fd, const fs::path &path, ReadJournal &out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "não pôde ser lido";
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The smallest size is the fixed part, the two name lengths, the saved length and the HMAC;
    // the largest is kMaxSaved plus 4096. A file of any other size is refused before it is read.
    if (size < kFixedSize + 8 + 8 + platform::HmacSha256::kSize || size > kMaxSaved + 4096)
        return "não é um registro deste programa (tamanho " + std::to_string(size) + ")";
    std::string key;
    try {
        // A key that cannot be had becomes a refusal text rather than an exception, so recovery
        // refuses the journal rather than failing.
        key = UserKey(path);
    } catch (const std::exception &) {
        return "a chave deste usuário não pôde ser lida";
    }
    const uint64_t signedSize = size - platform::HmacSha256::kSize;
    platform::HmacSha256 mac(key);
    std::string chunk;
    // The HMAC covers every byte except the last kSize. It is checked before any field is parsed,
    // so nothing from a file that fails it is acted on.
    for (uint64_t at = 0; at < signedSize; at += chunk.size()) {
        chunk.resize(static_cast<size_t>(std::min<uint64_t>(kChunk, signedSize - at)));
        if (!ReadAllAt(fd, chunk.data(), chunk.size(), at))
            return "não pôde ser lido";
        mac.Update(chunk);
    }
    std::string code(platform::HmacSha256::kSize, '\0');
    if (!ReadAllAt(fd, code.data(), code.size(), signedSize))
        return "não pôde ser lido";
    if (!platform::SameCode(code, mac.Final()))
        return "não foi escrito por este programa para este usuário (a autenticação não confere)";

    // The header is at most 602 bytes: the fixed part, two lengths, two names of up to kMaxName
    // bytes and the saved length. A smaller signed size caps the read, and ByteReader then fails
    // on the overrun.
    const uint64_t headSize = std::min<uint64_t>(signedSize, kFixedSize + 4 + kMaxName + 4 + kMaxName + 8);
    std::string head(static_cast<size_t>(headSize), '\0');
    if (!ReadAllAt(fd, head.data(), head.size(), 0))
        return "não pôde ser lido";
    if (head.compare(0, 8, kMagic, 8) != 0)
        return "não é um registro deste programa";
    // The reader starts after the magic, so its positions are 8 less than the offsets in the file.
    ByteReader in(head.data() + 8, head.size() - 8);
    out.journal.newArchive = (in.U32() & 1) != 0;
    out.journal.oldSize = in.U64();
    out.journal.writeStart = in.U64();
    out.folder = {in.U64(), in.U64()};
    out.self = {in.U64(), in.U64()};
    out.archive = {in.U64(), in.U64()};
    const uint32_t nameLength = in.U32();
    // An oversized length reads no name, and the check below refuses the journal.
    out.archiveName = nameLength <= kMaxName ? in.Bytes(nameLength) : std::string();
    const uint32_t tailLength = in.U32();
    out.journal.tailName = tailLength <= kMaxName ? in.Bytes(tailLength) : std::string();
    out.savedLength = in.U64();
    // This is the file offset of the saved bytes. For an archive name of 5 bytes and no tail it is
    // 68 + 4 + 5 + 4 + 8 = 89 in the reader, plus 8 for the magic: 97.
    out.savedOffset = in.position() + 8;
    // The saved bytes must end exactly where the HMAC begins. The write start may not pass the old
    // size, so oldSize - writeStart never wraps in Recover.
    if (!in.ok() || nameLength > kMaxName || tailLength > kMaxName || !ValidName(out.archiveName) ||
        out.savedOffset + out.savedLength != signedSize || out.journal.writeStart > out.journal.oldSize)
        return "não é um registro deste programa (conteúdo inválido)";
    return {};
}

// Copies `length` bytes from `from` at `fromAt` to `to` at `toAt`.
void CopyRange(int from, uint64_t fromAt, int to, uint64_t toAt, uint64_t length, const fs::path &archive) {
    // The buffer is at most one chunk; a length of 0 allocates nothing and copies nothing.
    std::string buffer(static_cast<size_t>(std::min<uint64_t>(length, kChunk)), '\0');
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
        if (!ReadAllAt(from, buffer.data(), n, fromAt))
            throw std::runtime_error("the saved bytes of " + archive.string() + " end early");
        if (!WriteAllAt(to, buffer.data(), n, toAt))
            Fail(errno ? errno : ENOSPC, archive.string());
        fromAt += n;
        toAt += n;
        length -= n;
    }
}

struct RecoveryOutcome {
    JournalRecovery result = JournalRecovery::None;
    std::string refusal;
    // This is filled on every path that gets past the lock and also when there is no journal at
    // all.
    std::vector<std::string> leftovers; // temporary files of dead processes removed
};

RecoveryOutcome Refuse(std::string why) {
    RecoveryOutcome out;
    out.result = JournalRecovery::Refused;
    out.refusal = std::move(why);
    return out;
}

RecoveryOutcome Recover(const fs::path &archivePath) {
    // The path is made absolute so that the folder and the file name come from a full path even
    // when the caller passed a relative one.
    const fs::path archive = fs::absolute(archivePath);
    const std::string name = archive.filename().string();
    const std::string journalName = JournalName(name);
    std::unique_ptr<ArchiveFolder> folder;
    try {
        folder = std::make_unique<ArchiveFolder>(archive.parent_path());
    } catch (const std::system_error &e) {
        // A missing folder holds nothing to recover, so the result is None, not an error.
        if (e.code().value() == ENOENT)
            return {};
        throw;
    }
    std::string problem;
    TFileIdentity journalIdentity;
    const Descriptor journalFd(OpenOwnFile(*folder, journalName, O_RDONLY, problem, &journalIdentity));
    // No descriptor and no problem means there is no journal: only the temporary files of dead
    // processes are cleared.
    if (journalFd.Get() < 0) {
        if (!problem.empty())
            return Refuse(problem);
        RecoveryOutcome out;
        out.leftovers = RemoveDeadLeftovers(*folder, name);
        return out;
    }
    // Its writer holds the journal locked for as long as the commit lives.
    platform::FileLock hold = platform::FileLock::TryAcquireOpen(journalFd.Get());
    // The lock fails while the writing process still holds it, so a live commit is reported as
    // Busy and left alone.
    if (!hold.Held())
        return {JournalRecovery::Busy, {}, {}};
    TFileIdentity now;
    // Between the open and the lock, the journal may have been removed or replaced under the same
    // name. A different identity means its commit already ended.
    if (!folder->IdentityOf(journalName, now) || !(now == journalIdentity))
        return {}; // finished and removed meanwhile

    ReadJournal read;
    if (std::string why = Load(journalFd.Get(), folder->Path() / journalName, read); !why.empty())
        return Refuse(why);
    const TCommitJournal &j = read.journal;
    if (read.archiveName != name)
        return Refuse("é o registro de outro arquivo (" + read.archiveName + ")");
    // The device and inode recorded inside the signed journal must match the present ones, which
    // refuses a genuine journal copied or moved here from elsewhere.
    if (!(read.folder == folder->Identity()) || !(read.self == journalIdentity))
        return Refuse("foi escrito em outro lugar e trazido para esta pasta");
    if (!j.tailName.empty() && !IsTailNameOf(j.tailName, name))
        return Refuse("cita uma cópia que não é deste arquivo: " + j.tailName);
    // A new archive's journal carries no old size, write start, tail or saved bytes. For an
    // existing archive, either every byte from the write start on is embedded or none is, and then
    // a named tail holds them.
    if (j.newArchive ? (j.oldSize != 0 || j.writeStart != 0 || !j.tailName.empty() || read.savedLength != 0)
                     : (j.tailName.empty() ? read.savedLength != j.oldSize - j.writeStart : read.savedLength != 0))
        return Refuse("não é um registro deste programa (conteúdo inválido)");

    // The archive: the program's own regular file, the very one the journal was written for.
    TFileIdentity archiveIdentity;
    const Descriptor archiveFd(OpenOwnFile(*folder, name, O_RDWR, problem, &archiveIdentity));
    // A missing archive with no problem is allowed through: nothing is restored to it below, and
    // only the journal and its tail are removed.
    if (!problem.empty())
        return Refuse("o arquivo " + name + " " + problem);
    // Only an existing archive is compared, because a new archive's journal recorded no archive
    // identity.
    if (archiveFd.Get() >= 0 && !j.newArchive && !(archiveIdentity == read.archive))
        return Refuse("o arquivo " + name + " não é o mesmo para o qual o registro foi escrito");
    // Another writer of this program holding the archive open means its commit is running.
    std::unique_ptr<FileStream> shareLock;
    if (archiveFd.Get() >= 0) {
        try {
            shareLock = FileStream::Open(folder->Path() / name, FileAccess::ReadWrite, {true, false});
        } catch (const std::system_error &e) {
            if (e.code().value() == EBUSY)
                return {JournalRecovery::Busy, {}, {}};
            throw;
        }
        // The identity is checked again after the share-lock open, so a file swapped in meanwhile
        // is refused, not restored into.
        if (!folder->IdentityOf(name, now) || !(now == archiveIdentity))
            return Refuse("o arquivo " + name + " foi trocado durante a verificação");
    }
    // The saved tail, when the journal names one: the program's own file, or none at all.
    Descriptor tailFd;
    if (!j.tailName.empty()) {
        tailFd.Reset(OpenOwnFile(*folder, j.tailName, O_RDONLY, problem));
        if (!problem.empty())
            return Refuse("a cópia " + j.tailName + " " + problem);
    }

    if (j.newArchive) {
        // A new archive did not exist before its commit, so whatever file the commit left is
        // removed.
        if (archiveFd.Get() >= 0)
            ::unlinkat(folder->Fd(), name.c_str(), 0);
    } else if (archiveFd.Get() >= 0) {
        struct stat st {};
        ::fstat(archiveFd.Get(), &st);
        const uint64_t archiveSize = static_cast<uint64_t>(st.st_size);
        int source = journalFd.Get();
        uint64_t sourceAt = read.savedOffset;
        uint64_t length = read.savedLength;
        if (!j.tailName.empty()) {
            struct stat tailStat {};
            // The tail counts as whole only when its size is exactly oldSize - writeStart.
            const bool whole = tailFd.Get() >= 0 && ::fstat(tailFd.Get(), &tailStat) == 0 &&
                               static_cast<uint64_t>(tailStat.st_size) == j.oldSize - j.writeStart;
            if (!whole) {
                // A commit changes the archive only once its saved copy is whole: with the copy short or not
                // yet made and the archive at its old size, the commit was cut short before it changed anything.
                if (archiveSize != j.oldSize)
                    throw std::runtime_error("cannot roll back the interrupted change of " + archive.string() +
                                             ": its saved copy " + (folder->Path() / j.tailName).string() + " is gone");
                // With no copy to use and the archive still at its old size, a length of 0 skips
                // the restore below.
                length = 0;
            } else {
                source = tailFd.Get();
                sourceAt = 0;
                length = j.oldSize - j.writeStart;
            }
        }
        // The restore runs when there are bytes to put back or the size moved. Example: an old
        // size of 1000, a write start of 800, 200 saved bytes and an archive now of 1500 bytes: it
        // is truncated to 800 and the 200 bytes are copied back at 800, so it holds 1000 bytes
        // again.
        if (length > 0 || archiveSize != j.oldSize) {
            // A mismatch throws before the archive is truncated.
            if (j.writeStart + length != j.oldSize)
                throw std::runtime_error("the journal of " + archive.string() + " does not add up");
            // Truncating first drops everything the interrupted commit wrote past the write start,
            // appended bytes included.
            if (::ftruncate(archiveFd.Get(), static_cast<off_t>(j.writeStart)) != 0)
                Fail(errno, archive.string());
            CopyRange(source, sourceAt, archiveFd.Get(), j.writeStart, length, archive);
            // The restored bytes are synced before the journal is removed, so a crash here still
            // leaves a journal that can be recovered.
            if (::fsync(archiveFd.Get()) != 0)
                Fail(errno, archive.string());
        }
    }
    // The archive's old state is on the disk: the journal and its copy go (the journal while still held).
    if (!j.tailName.empty() && tailFd.Get() >= 0)
        ::unlinkat(folder->Fd(), j.tailName.c_str(), 0);
    ::unlinkat(folder->Fd(), journalName.c_str(), 0);
    // Syncing the folder makes both removals durable.
    folder->Sync();
    RecoveryOutcome out;
    out.result = JournalRecovery::RolledBack;
    // Temporary files are cleared only after the rollback is complete.
    out.leftovers = RemoveDeadLeftovers(*folder, name);
    return out;
}

} // namespace

fs::path CommitJournalPath(const fs::path &archive) {
    return archive.parent_path() / JournalName(archive.filename().string());
}

std::string NewSavedTailName(const fs::path &archive) {
    return NewTailName(archive.filename().string());
}

platform::FileLock CreateSavedTail(const fs::path &archive, const std::string &tailName) {
    const ArchiveFolder folder(fs::absolute(archive).parent_path());
    const Descriptor fd(
        ::openat(folder.Fd(), tailName.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0)
        Fail(errno, (folder.Path() / tailName).string());
    ::fchmod(fd.Get(), 0600);
    // The file was just created, so the lock is taken on a file that no one else can hold.
    return platform::FileLock::TryAcquireOpen(fd.Get());
}

platform::FileLock WriteCommitJournal(const fs::path &archivePath, const TCommitJournal &journal, Stream *archiveStream,
                                      bool durable) {
    const fs::path archive = fs::absolute(archivePath);
    const std::string name = archive.filename().string();
    const fs::path final = CommitJournalPath(archive);
    // An archive name that a journal could not record is rejected before any file is made.
    if (!ValidName(name))
        Fail(ENAMETOOLONG, final.string());
    const ArchiveFolder folder(archive.parent_path());
    TFileIdentity archiveIdentity;
    // The identity of an existing archive goes into the journal, so recovery can tell it is the
    // same file.
    if (!journal.newArchive && !folder.IdentityOf(name, archiveIdentity))
        Fail(ENOENT, archive.string());
    // The key is derived before any file is created, so without a key nothing is left behind.
    const std::string key = UserKey(final);
    // A journal being written never appears under its final name: it is built under a temporary
    // name and linked into place only when complete.
    const std::string temporary = NewJournalTempName(name);
    const Descriptor fd(
        ::openat(folder.Fd(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0)
        Fail(errno, final.string());
    platform::FileLock lock;
    bool linked = false;
    try {
        ::fchmod(fd.Get(), 0600);
        lock = platform::FileLock::TryAcquireOpen(fd.Get()); // a new file: nobody else holds it
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0)
            Fail(errno, final.string());
        // The old bytes are embedded only when no tail is named, a stream is given and the old
        // archive has bytes past the write start.
        const bool embedded = journal.tailName.empty() && archiveStream && journal.oldSize > journal.writeStart;
        const uint64_t savedLength = embedded ? journal.oldSize - journal.writeStart : 0;
        // More than 2 GiB fails with EFBIG before anything but the empty temporary file exists.
        if (savedLength > kMaxSaved)
            Fail(EFBIG, final.string());
        std::string head(kMagic, sizeof kMagic);
        ByteWriter w(head);
        w.U32(journal.newArchive ? 1 : 0);
        w.U64(journal.oldSize);
        w.U64(journal.writeStart);
        w.U64(folder.Identity().device);
        w.U64(folder.Identity().inode);
        w.U64(static_cast<uint64_t>(st.st_dev));
        w.U64(static_cast<uint64_t>(st.st_ino));
        w.U64(archiveIdentity.device);
        w.U64(archiveIdentity.inode);
        w.U32(static_cast<uint32_t>(name.size()));
        w.Bytes(name);
        w.U32(static_cast<uint32_t>(journal.tailName.size()));
        w.Bytes(journal.tailName);
        w.U64(savedLength);
        platform::HmacSha256 mac(key);
        // The header is hashed as it is built and the saved bytes as they are copied, so the HMAC
        // covers the file in the order Load reads it.
        mac.Update(head);
        if (!WriteAll(fd.Get(), head.data(), head.size()))
            Fail(errno, final.string());
        if (embedded) {
            // The old bytes are read from the write start through the archive's stream; a short
            // read fails with EIO.
            archiveStream->Seek(journal.writeStart);
            std::string buffer(static_cast<size_t>(std::min<uint64_t>(savedLength, kChunk)), '\0');
            for (uint64_t left = savedLength; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
                if (archiveStream->Read(buffer.data(), n) != n)
                    Fail(EIO, archive.string());
                mac.Update(buffer.data(), n);
                if (!WriteAll(fd.Get(), buffer.data(), n))
                    Fail(errno, final.string());
                left -= n;
            }
        }
        const std::string code = mac.Final();
        if (!WriteAll(fd.Get(), code.data(), code.size()))
            Fail(errno, final.string());
        // With `durable` set, the contents reach the disk before the final name exists, so a
        // journal found after a crash is complete.
        if (durable && ::fsync(fd.Get()) != 0)
            Fail(errno, final.string());
        // Linked, not renamed: a journal already there (another's, or one refused) is never replaced.
        if (::linkat(folder.Fd(), temporary.c_str(), folder.Fd(), final.filename().c_str(), 0) != 0)
            Fail(errno, final.string());
        linked = true;
    } catch (...) {
        ::unlinkat(folder.Fd(), temporary.c_str(), 0); // this process's own temporary file, and only it
        throw;
    }
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    if (durable && linked)
        folder.Sync();
    // The pause happens only once the journal is in place.
    PauseIfAsked();
    return lock;
}

void SyncArchiveFolder(const fs::path &archive) {
    const Descriptor fd(::open(fs::absolute(archive).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

void RemoveCommitJournal(const fs::path &archive, bool durable) {
    const fs::path journal = CommitJournalPath(fs::absolute(archive));
    // The folder is synced only when a journal was actually removed and `durable` is set.
    if (::unlink(journal.c_str()) == 0 && durable)
        SyncArchiveFolder(archive);
}

bool HasPendingCommitJournal(const fs::path &archive) {
    struct stat st {};
    // lstat does not follow links, so any entry under the journal's name counts, a symlink
    // included.
    return ::lstat(CommitJournalPath(archive).c_str(), &st) == 0;
}

JournalRecovery RecoverCommitJournal(const fs::path &archive, std::string *refusal) {
    RecoveryOutcome out = Recover(archive);
    // The refusal text is copied even when it is empty.
    if (refusal)
        *refusal = out.refusal;
    return out.result;
}

std::string RefusedJournalLine(const fs::path &archive, const std::string &refusal) {
    return "Registro de gravação recusado e deixado como está: " + CommitJournalPath(archive).string() + " (" +
           refusal + "); nada do que ele cita foi lido, copiado ou removido.";
}

std::vector<std::string> RecoverCommitJournals(const fs::path &folder) {
    constexpr size_t kMaxListed = 100000;
    std::vector<std::string> lines;
    std::error_code ec;
    std::vector<std::string> names;
    size_t listed = 0;
    // A listing error ends the scan quietly; archives found before it are still recovered.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Folders with more than 100000 entries are scanned only up to that count, and the output
        // says so.
        if (++listed > kMaxListed) {
            lines.push_back("Pasta com arquivos demais: só os primeiros " + std::to_string(kMaxListed) + " de " +
                            folder.string() + " foram examinados em busca de gravações interrompidas.");
            break;
        }
        // Every name classified as something other than Other yields its archive's name, so the
        // archive's own recovery also runs when only its leftover files are present.
        const JournalFileName what = ClassifyJournalFileName(it->path().filename().string());
        if (what.kind != JournalFileName::Kind::Other && ValidName(what.archiveName))
            names.push_back(what.archiveName);
    }
    // Sorting and removing duplicates recovers each archive once, even when it has both a journal
    // and a tail.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &name : names) {
        const fs::path archive = folder / name;
        try {
            struct stat st {};
            // Whether the archive existed before recovery decides which message is written once it
            // is rolled back.
            const bool existed = ::lstat(archive.c_str(), &st) == 0;
            const RecoveryOutcome out = Recover(archive);
            if (out.result == JournalRecovery::Refused)
                lines.push_back(RefusedJournalLine(archive, out.refusal));
            // An archive still present was restored; one that existed and is now gone was a new
            // archive that was removed; otherwise only a journal was removed.
            if (out.result == JournalRecovery::RolledBack)
                lines.push_back(
                    ::lstat(archive.c_str(), &st) == 0
                        ? "Gravação interrompida desfeita: " + archive.string() + " voltou a ser como antes dela."
                    : existed ? "Arquivo incompleto de uma gravação interrompida removido: " + archive.string()
                              : "Registro de uma gravação interrompida removido: " + archive.string());
            for (const std::string &leftover : out.leftovers)
                lines.push_back("Arquivo temporário de uma gravação interrompida removido: " +
                                (folder / leftover).string());
        } catch (const std::exception &e) {
            lines.push_back("Não foi possível desfazer a gravação interrompida de " + archive.string() + ": " +
                            e.what());
        }
    }
    return lines;
}

} // namespace tarvo::zip
