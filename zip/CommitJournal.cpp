#include "zip/CommitJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "zip/ByteBuffer.h"
#include "zip/FileStream.h"

namespace tarvo::zip {
namespace fs = std::filesystem;
namespace {

// Layout: magic (8), flags u32 (1: new archive), old size u64, write start u64, tail path length u32 and
// bytes, saved length u64 and bytes, then the CRC-32 of everything before it.
constexpr char kMagic[8] = {'T', 'A', 'R', 'V', 'O', 'J', 'N', '1'};
constexpr size_t kChunk = 1 << 20;
constexpr const char *kSuffix = ".journal";
constexpr const char *kNewSuffix = ".journal.new";

[[noreturn]] void Fail(int error, const fs::path &path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

void SyncFolderOf(const fs::path &file) {
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

class JournalWriter {
public:
    JournalWriter(const fs::path &path) : path_(path) {
        fd_ = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ < 0)
            Fail(errno, path);
        ::fchmod(fd_, 0600);
    }
    ~JournalWriter() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void Put(const void *data, size_t size) {
        crc_ = crc32(crc_, static_cast<const Bytef *>(data), static_cast<uInt>(size));
        Raw(data, size);
    }
    void Put(const std::string &bytes) { Put(bytes.data(), bytes.size()); }
    void Finish(bool durable) {
        std::string trailer(4, '\0');
        PutU32(trailer.data(), static_cast<uint32_t>(crc_));
        Raw(trailer.data(), trailer.size());
        if (durable && ::fsync(fd_) != 0)
            Fail(errno, path_);
        if (::close(fd_) != 0) {
            fd_ = -1;
            Fail(errno, path_);
        }
        fd_ = -1;
    }

private:
    void Raw(const void *data, size_t size) {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                Fail(n < 0 ? errno : ENOSPC, path_);
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    fs::path path_;
    int fd_ = -1;
    uLong crc_ = crc32(0L, Z_NULL, 0);
};

// A journal read back: its fixed part, and where the saved bytes lie in the journal file.
struct ReadJournal {
    TCommitJournal journal;
    uint64_t savedOffset = 0;
    uint64_t savedLength = 0;
};

// Reads and checks a journal; false when it is not a whole journal of this program.
bool Load(TStream &file, ReadJournal &out) {
    const uint64_t size = file.Size();
    if (size < 8 + 4 + 8 + 8 + 4 + 8 + 4)
        return false;
    // The CRC covers everything before the last 4 bytes.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::string chunk;
    for (uint64_t at = 0; at < size - 4; at += chunk.size()) {
        chunk = file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kChunk, size - 4 - at)));
        if (chunk.empty())
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(chunk.data()), static_cast<uInt>(chunk.size()));
    }
    const std::string trailer = file.ReadAt(size - 4, 4);
    if (trailer.size() != 4 || GetU32(trailer.data()) != static_cast<uint32_t>(crc))
        return false;
    const std::string head = file.ReadAt(0, 32);
    if (head.size() != 32 || head.compare(0, 8, kMagic, 8) != 0)
        return false;
    ByteReader in(head.data() + 8, 24);
    out.journal.newArchive = (in.U32() & 1) != 0;
    out.journal.oldSize = in.U64();
    out.journal.writeStart = in.U64();
    const uint32_t pathLength = in.U32();
    if (32 + uint64_t(pathLength) + 8 + 4 > size)
        return false;
    out.journal.tailPath = file.ReadAt(32, pathLength);
    const std::string length = file.ReadAt(32 + pathLength, 8);
    ByteReader lengthIn(length);
    out.savedLength = lengthIn.U64();
    out.savedOffset = 32 + pathLength + 8;
    return out.savedOffset + out.savedLength + 4 == size && out.journal.writeStart <= out.journal.oldSize;
}

void RemoveQuietly(const fs::path &path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Copies `length` bytes from `from` (at its position) to the end of `to`.
void Append(TStream &from, TStream &to, uint64_t length, const fs::path &archive) {
    std::string buffer(static_cast<size_t>(std::min<uint64_t>(length, kChunk)), '\0');
    while (length > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
        if (from.Read(buffer.data(), n) != n)
            throw std::runtime_error("the saved bytes of " + archive.string() + " end early");
        if (to.Write(buffer.data(), n) != n)
            Fail(ENOSPC, archive);
        length -= n;
    }
}

} // namespace

fs::path CommitJournalPath(const fs::path &archive) {
    return fs::path(archive.string() + kSuffix);
}

void WriteCommitJournal(const fs::path &archive, const TCommitJournal &journal, TStream *archiveStream, bool durable) {
    const fs::path final = CommitJournalPath(archive);
    const fs::path temporary = fs::path(archive.string() + kNewSuffix);
    try {
        JournalWriter out(temporary);
        std::string head(kMagic, sizeof kMagic);
        ByteWriter w(head);
        w.U32(journal.newArchive ? 1 : 0);
        w.U64(journal.oldSize);
        w.U64(journal.writeStart);
        const std::string tail = journal.tailPath.string();
        w.U32(static_cast<uint32_t>(tail.size()));
        head += tail;
        const bool embedded = tail.empty() && archiveStream && journal.oldSize > journal.writeStart;
        const uint64_t savedLength = embedded ? journal.oldSize - journal.writeStart : 0;
        w.U64(savedLength);
        out.Put(head);
        if (embedded) {
            archiveStream->Seek(journal.writeStart);
            std::string buffer(static_cast<size_t>(std::min<uint64_t>(savedLength, kChunk)), '\0');
            for (uint64_t left = savedLength; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
                if (archiveStream->Read(buffer.data(), n) != n)
                    Fail(EIO, archive);
                out.Put(buffer.data(), n);
                left -= n;
            }
        }
        out.Finish(durable);
        if (::rename(temporary.c_str(), final.c_str()) != 0)
            Fail(errno, final);
    } catch (...) {
        RemoveQuietly(temporary);
        throw;
    }
    if (durable)
        SyncFolderOf(final);
}

void RemoveCommitJournal(const fs::path &archive, bool durable) {
    const fs::path journal = CommitJournalPath(archive);
    if (::unlink(journal.c_str()) == 0 && durable)
        SyncFolderOf(journal);
}

bool HasPendingCommitJournal(const fs::path &archive) {
    std::error_code ec;
    return fs::exists(CommitJournalPath(archive), ec);
}

TJournalRecovery RecoverCommitJournal(const fs::path &archive) {
    const fs::path path = CommitJournalPath(archive);
    const fs::path halfWritten = fs::path(archive.string() + kNewSuffix);
    std::error_code ec;
    const bool haveJournal = fs::exists(path, ec);
    if (!haveJournal && !fs::exists(halfWritten, ec))
        return TJournalRecovery::None;

    // The archive's writer holds it locked for as long as it is open: a journal of a held archive belongs to
    // a commit that is running.
    std::unique_ptr<TFileStream> target;
    if (fs::exists(archive, ec)) {
        try {
            target = TFileStream::Open(archive, TFileAccess::ReadWrite, {true, false});
        } catch (const std::system_error &e) {
            if (e.code().value() == EBUSY)
                return TJournalRecovery::Busy;
            throw;
        }
    }
    RemoveQuietly(halfWritten); // the archive was not touched before its journal was whole
    if (!haveJournal)
        return TJournalRecovery::None;

    ReadJournal read;
    {
        std::unique_ptr<TFileStream> file;
        try {
            file = TFileStream::Open(path, TFileAccess::Read, {true, true});
        } catch (const std::system_error &) {
            return TJournalRecovery::None; // removed meanwhile
        }
        if (!Load(*file, read)) {
            RemoveQuietly(path); // never renamed into place whole: it described no change
            return TJournalRecovery::None;
        }
        const TCommitJournal &j = read.journal;
        if (j.newArchive) {
            target.reset();
            RemoveQuietly(archive);
            SyncFolderOf(archive);
        } else if (target) {
            std::unique_ptr<TFileStream> tail;
            TStream *source = file.get();
            uint64_t length = read.savedLength;
            file->Seek(read.savedOffset);
            if (!j.tailPath.empty()) {
                try {
                    tail = TFileStream::Open(j.tailPath, TFileAccess::Read, {true, true});
                } catch (const std::system_error &) {
                }
                if (!tail || tail->Size() != j.oldSize - j.writeStart) {
                    // A commit changes the archive only once its saved copy is whole: with the copy short and
                    // the archive at its old size, the commit was cut short while copying and changed nothing.
                    if (target->Size() == j.oldSize) {
                        tail.reset();
                        file.reset();
                        target.reset();
                        RemoveCommitJournal(archive, true);
                        RemoveQuietly(j.tailPath);
                        return TJournalRecovery::RolledBack;
                    }
                    throw std::runtime_error("cannot roll back the interrupted change of " + archive.string() +
                                             ": its saved copy " + j.tailPath.string() + " is gone");
                }
                source = tail.get();
                length = tail->Size();
            }
            if (j.writeStart + length != j.oldSize)
                throw std::runtime_error("the journal of " + archive.string() + " does not add up");
            target->Truncate(j.writeStart);
            target->Seek(j.writeStart);
            Append(*source, *target, length, archive);
            target->Flush();
        }
    }
    target.reset();
    RemoveCommitJournal(archive, true);
    if (!read.journal.tailPath.empty())
        RemoveQuietly(read.journal.tailPath);
    return TJournalRecovery::RolledBack;
}

std::vector<std::string> RecoverCommitJournals(const fs::path &folder) {
    std::vector<std::string> lines;
    std::error_code ec;
    std::vector<fs::path> archives;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const std::string suffix : {kSuffix, kNewSuffix})
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                archives.push_back(it->path().parent_path() / name.substr(0, name.size() - suffix.size()));
    }
    std::sort(archives.begin(), archives.end());
    archives.erase(std::unique(archives.begin(), archives.end()), archives.end());
    for (const fs::path &archive : archives) {
        try {
            const bool existed = fs::exists(archive, ec);
            const TJournalRecovery result = RecoverCommitJournal(archive);
            if (result == TJournalRecovery::RolledBack)
                lines.push_back(fs::exists(archive, ec) ? "Gravação interrompida desfeita: " + archive.string() +
                                                              " voltou a ser como antes dela."
                                : existed
                                    ? "Arquivo incompleto de uma gravação interrompida removido: " + archive.string()
                                    : "Registro de uma gravação interrompida removido: " + archive.string());
        } catch (const std::exception &e) {
            lines.push_back("Não foi possível desfazer a gravação interrompida de " + archive.string() + ": " +
                            e.what());
        }
    }
    return lines;
}

} // namespace tarvo::zip
