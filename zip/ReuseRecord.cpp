/*
 * Encodes, authenticates, decodes, reads and writes the reuse record. The byte layout is: magic,
 * format number, key, archive name, archive identity, generation, entry count and entries. An
 * HMAC-SHA256 tag follows, made with a key derived for this user. DecodeReuseRecord checks size
 * and magic, then the tag, then format and key before parsing the entries in two passes.
 * ReuseEntries keeps the fixed fields of each entry in one vector and all names in a single
 * string.
 */
#include "zip/ReuseRecord.h"

#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Hmac.h"
#include "platform/SecretBox.h"
#include "zip/ByteBuffer.h"

namespace tarvo::zip {
namespace {

constexpr char kMagic[] = "TARVOREU";
constexpr size_t kMagicSize = 8;
constexpr uint32_t kFormat = 1;
constexpr const char *kKeyPurpose = "registro de reaproveitamento de arquivos";
// Text lengths are stored in 16 bits, so no name or source may exceed 0xFFFF bytes.
constexpr size_t kMaxText = 0xFFFF;

void PutText(ByteWriter &out, std::string_view text) {
    if (text.size() > kMaxText)
        throw std::runtime_error("nome longo demais para o registro de reaproveitamento");
    out.U16(static_cast<uint16_t>(text.size()));
    out.Bytes(text);
}

// The five 64-bit fields (40 bytes) must be written here in the same order GetIdentity reads them;
// they are the 5 * 8 in kFixedEntry.
void PutIdentity(ByteWriter &out, const platform::FileIdentity &id) {
    out.U64(id.device);
    out.U64(id.inode);
    out.U64(static_cast<uint64_t>(id.size));
    out.U64(static_cast<uint64_t>(id.modifiedNs));
    out.U64(static_cast<uint64_t>(id.changedNs));
}

platform::FileIdentity GetIdentity(ByteReader &in) {
    platform::FileIdentity id;
    id.device = in.U64();
    id.inode = in.U64();
    id.size = static_cast<int64_t>(in.U64());
    id.modifiedNs = static_cast<int64_t>(in.U64());
    id.changedNs = static_cast<int64_t>(in.U64());
    return id;
}

// A text field, as a view of the bytes read (the first pass proved every field whole).
std::string_view ViewText(ByteReader &in, std::string_view bytes) {
    // The view points into `bytes`, which must outlive it. push_back then copies the text into
    // names_, so the decoded record keeps no reference to `bytes`.
    const uint16_t size = in.U16();
    const size_t at = in.position();
    in.Skip(size);
    return bytes.substr(at, size);
}

// Skips a text field, adding its size to `total`.
void SkipText(ByteReader &in, size_t &total) {
    const uint16_t size = in.U16();
    in.Skip(size);
    total += size;
}

std::string Key() {
    return platform::DeriveUserKey(kKeyPurpose);
}

} // namespace

// DecodeReuseRecord passes the totals from its first pass, so neither store grows while the
// entries are added.
void ReuseEntries::reserve(size_t count, size_t nameBytes) {
    fixed_.reserve(count);
    names_.reserve(nameBytes);
}

void ReuseEntries::push_back(const TReuseEntry &entry) {
    // The lengths are checked before anything is appended, so a refused entry leaves both stores
    // as they were.
    if (entry.name.size() > kMaxText || entry.source.size() > kMaxText)
        throw std::length_error("nome longo demais para o registro de reaproveitamento");
    Fixed fixed;
    fixed.state = entry.state;
    fixed.localHeaderOffset = entry.localHeaderOffset;
    fixed.compressedSize = entry.compressedSize;
    fixed.crc32 = entry.crc32;
    fixed.dataCrc32 = entry.dataCrc32;
    // Name and source lie back to back starting at namesAt. After "a.txt" with source "/x/a.txt",
    // the next entry starts at 13.
    fixed.namesAt = names_.size();
    fixed.nameSize = static_cast<uint16_t>(entry.name.size());
    fixed.sourceSize = static_cast<uint16_t>(entry.source.size());
    names_.append(entry.name);
    names_.append(entry.source);
    fixed_.push_back(fixed);
}

TReuseEntry ReuseEntries::operator[](size_t index) const {
    const Fixed &fixed = fixed_[index];
    TReuseEntry entry;
    const std::string_view names(names_);
    entry.name = names.substr(fixed.namesAt, fixed.nameSize);
    entry.source = names.substr(fixed.namesAt + fixed.nameSize, fixed.sourceSize);
    entry.state = fixed.state;
    entry.crc32 = fixed.crc32;
    entry.localHeaderOffset = fixed.localHeaderOffset;
    entry.compressedSize = fixed.compressedSize;
    entry.dataCrc32 = fixed.dataCrc32;
    return entry;
}

std::string EncodeReuseRecord(const TReuseRecord &record) {
    // The record starts with the magic, and the tag is computed over everything written before it.
    // The decoder therefore strips exactly HmacSha256::kSize trailing bytes before checking it.
    std::string bytes(kMagic, kMagicSize);
    ByteWriter out(bytes);
    out.U32(kFormat);
    PutText(out, record.key);
    PutText(out, record.archive);
    PutIdentity(out, record.identity);
    out.U32(record.generation);
    out.U64(record.entries.size());
    for (const TReuseEntry &e : record.entries) {
        PutText(out, e.name);
        PutText(out, e.source);
        PutIdentity(out, e.state);
        out.U32(e.crc32);
        out.U64(e.localHeaderOffset);
        out.U64(e.compressedSize);
        out.U32(e.dataCrc32);
    }
    platform::HmacSha256 mac(Key());
    mac.Update(bytes);
    bytes += mac.Final();
    return bytes;
}

std::optional<TReuseRecord> DecodeReuseRecord(std::string_view bytes, const std::string &key, std::string &refusal) {
    // A file too big, too small to hold the magic and a tag, or with the wrong magic is refused
    // before any key is derived.
    if (bytes.size() > kMaxRecordBytes || bytes.size() < kMagicSize + platform::HmacSha256::kSize ||
        bytes.compare(0, kMagicSize, std::string_view(kMagic, kMagicSize)) != 0) {
        refusal = "não é um registro deste programa";
        return std::nullopt;
    }
    const std::string_view signedPart = bytes.substr(0, bytes.size() - platform::HmacSha256::kSize);
    try {
        platform::HmacSha256 mac(Key());
        mac.Update(signedPart);
        // The tag is verified before any field is parsed, so the parser only sees bytes made with
        // this user's key.
        if (!platform::SameCode(bytes.substr(signedPart.size()), mac.Final())) {
            refusal = "não foi escrito por este programa para este usuário (a autenticação não confere)";
            return std::nullopt;
        }
    } catch (const std::runtime_error &e) {
        refusal = std::string("a chave deste usuário não pôde ser lida (") + e.what() + ")";
        return std::nullopt;
    }
    ByteReader in(signedPart);
    in.Skip(kMagicSize);
    TReuseRecord record;
    if (in.U32() != kFormat) {
        refusal = "é de outro formato";
        return std::nullopt;
    }
    record.key = in.Bytes(in.U16());
    // The key is compared only when the reader still reports ok, so a short field is not mistaken
    // for a different key.
    if (!in.ok() || record.key != key) {
        refusal = "pertence a outra entrada de backup";
        return std::nullopt;
    }
    record.archive = in.Bytes(in.U16());
    record.identity = GetIdentity(in);
    record.generation = in.U32();
    const uint64_t count = in.U64();
    // Each entry takes at least its fixed fields: a count beyond what the bytes can hold is a lie.
    constexpr size_t kFixedEntry = 2 + 2 + 5 * 8 + 4 + 8 + 8 + 4;
    if (!in.ok() || count > in.remaining() / kFixedEntry) {
        refusal = "está danificado";
        return std::nullopt;
    }
    // Two passes: the first finds where the entries end and what their names take, so the entries are made
    // at their final size at once.
    const size_t entriesAt = in.position();
    size_t nameBytes = 0;
    for (uint64_t i = 0; i < count && in.ok(); ++i) {
        SkipText(in, nameBytes);
        SkipText(in, nameBytes);
        // SkipText has already read both 16-bit lengths, so 64 fixed bytes remain to skip.
        in.Skip(kFixedEntry - 4);
    }
    // Bytes left over after the last entry mean the count and the contents disagree.
    if (!in.ok() || in.remaining() != 0) {
        refusal = "está danificado";
        return std::nullopt;
    }
    const std::string_view entryBytes = signedPart.substr(entriesAt);
    ByteReader entries(entryBytes);
    record.entries.reserve(static_cast<size_t>(count), nameBytes);
    // The first pass proved every field whole, so this pass reads without checking ok.
    for (uint64_t i = 0; i < count; ++i) {
        TReuseEntry e;
        e.name = ViewText(entries, entryBytes);
        e.source = ViewText(entries, entryBytes);
        e.state = GetIdentity(entries);
        e.crc32 = entries.U32();
        e.localHeaderOffset = entries.U64();
        e.compressedSize = entries.U64();
        e.dataCrc32 = entries.U32();
        record.entries.push_back(e);
    }
    return record;
}

std::optional<TReuseRecord> ReadReuseRecord(const std::filesystem::path &file, const std::string &key,
                                            std::string &refusal) {
    // A missing file returns nothing with `refusal` left empty. This is how absence is told apart
    // from a refused or unreadable file.
    refusal.clear();
    std::string bytes;
    try {
        bytes = platform::ReadRegularFile(file, kMaxRecordBytes);
    } catch (const platform::RefusedFile &e) {
        refusal = e.what();
        return std::nullopt;
    } catch (const std::system_error &e) {
        if (e.code().value() != ENOENT)
            refusal = std::string("não pôde ser lido (") + e.code().message() + ")";
        return std::nullopt;
    }
    return DecodeReuseRecord(bytes, key, refusal);
}

void WriteReuseRecord(const std::filesystem::path &file, const TReuseRecord &record) {
    // Not synced: a record lost in a crash only means no reuse, and a cut one fails its authentication.
    platform::WriteFileAtomically(file, EncodeReuseRecord(record), platform::NewFileAccess::OwnerOnly, {},
                                  platform::Durability::NotDurable);
}

} // namespace tarvo::zip
