/*
 * Implements the out-of-line members of TDirItem. The size and offset getters and setters keep
 * each value in one of two forms: the 32-bit header field alone, or the 0xFFFFFFFF sentinel in the
 * header with the real value in the matching 64-bit field. Comment, kept extras, raw name and a
 * non-rooted source path live in a Kept block that is allocated only when one of them is set and
 * freed again once all four are empty, so most entries carry a null pointer. Getters return shared
 * empty statics when no block exists.
 */
#include "zip/DirItem.h"

#include <algorithm>

namespace tarvo::zip {

uint64_t TDirItem::UncompressedSize() const {
    // The sentinel picks the field: header 1000 returns 1000, header 0xFFFFFFFF returns
    // uncompressedSize64. A real value of exactly 0xFFFFFFFF reads back correctly only if it was
    // set with zip64Form true.
    return header.uncompressedSize == kMax32 ? uncompressedSize64 : header.uncompressedSize;
}

uint64_t TDirItem::CompressedSize() const {
    return header.compressedSize == kMax32 ? compressedSize64 : header.compressedSize;
}

uint64_t TDirItem::LocalHeaderOffset() const {
    return header.localHeaderOffset == kMax32 ? localHeaderOffset64 : header.localHeaderOffset;
}

void TDirItem::SetUncompressedSize(uint64_t value, bool zip64Form) {
    if (zip64Form) {
        header.uncompressedSize = kMax32;
        uncompressedSize64 = value;
        zip64 = true;
    } else {
        // The cast keeps only the low 32 bits, so the caller must pick the Zip64 form for larger
        // values; zip64 and the 64-bit field are left as they were.
        header.uncompressedSize = static_cast<uint32_t>(value);
    }
}

void TDirItem::SetCompressedSize(uint64_t value, bool zip64Form) {
    if (zip64Form) {
        header.compressedSize = kMax32;
        compressedSize64 = value;
        zip64 = true;
    } else {
        header.compressedSize = static_cast<uint32_t>(value);
    }
}

void TDirItem::SetLocalHeaderOffset(uint64_t value, bool zip64Form) {
    if (zip64Form) {
        header.localHeaderOffset = kMax32;
        localHeaderOffset64 = value;
        zip64 = true;
    } else {
        header.localHeaderOffset = static_cast<uint32_t>(value);
    }
}

// unique_ptr cannot be copied, so the Kept block is duplicated here and the copy never shares it
// with the original.
TDirItem::TDirItem(const TDirItem &other)
    : header(other.header), name(other.name), uncompressedSize64(other.uncompressedSize64),
      compressedSize64(other.compressedSize64), localHeaderOffset64(other.localHeaderOffset64),
      diskNumberStart32(other.diskNumberStart32), storeKey(other.storeKey), sourceDevice(other.sourceDevice),
      sourceInode(other.sourceInode), sourceModifiedNs(other.sourceModifiedNs), sourceChangedNs(other.sourceChangedNs),
      dataCrc32(other.dataCrc32), reuseIndex(other.reuseIndex), methodToUse(other.methodToUse),
      compressionLevel(other.compressionLevel), operation(other.operation), zip64(other.zip64),
      modified(other.modified), unicodeNameField(other.unicodeNameField), copied(other.copied),
      recordable(other.recordable), kept_(other.kept_ ? std::make_unique<Kept>(*other.kept_) : nullptr),
      sourceIsRootedName_(other.sourceIsRootedName_) {}

// The whole copy is built before this entry changes, then moved in by the defaulted move
// assignment.
TDirItem &TDirItem::operator=(const TDirItem &other) {
    if (this != &other) {
        TDirItem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

namespace {
// Returned by reference when kept_ is null, so callers get a reference that stays valid.
const std::string kNoText;
const std::vector<ExtraField> kNoExtras;
} // namespace

TDirItem::Kept &TDirItem::MakeKept() {
    if (!kept_)
        kept_ = std::make_unique<Kept>();
    return *kept_;
}

// Called after every change that can empty the block, which keeps kept_ null for entries with
// nothing rare.
void TDirItem::DropKeptIfEmpty() {
    if (kept_ && kept_->Empty())
        kept_.reset();
}

const std::string &TDirItem::Comment() const {
    return kept_ ? kept_->comment : kNoText;
}

void TDirItem::SetComment(std::string comment) {
    // An empty comment on an entry without a block changes nothing, so no block is allocated just
    // to be freed.
    if (comment.empty() && !kept_)
        return;
    MakeKept().comment = std::move(comment);
    DropKeptIfEmpty();
}

const std::vector<ExtraField> &TDirItem::Extras() const {
    return kept_ ? kept_->extras : kNoExtras;
}

void TDirItem::AddExtra(ExtraField field) {
    MakeKept().extras.push_back(std::move(field));
}

// Removes all fields with this ID, not only the first.
void TDirItem::RemoveExtra(uint16_t id) {
    if (!kept_)
        return;
    auto &extras = kept_->extras;
    extras.erase(std::remove_if(extras.begin(), extras.end(), [id](const ExtraField &f) { return f.id == id; }),
                 extras.end());
    DropKeptIfEmpty();
}

const std::string &TDirItem::RawName() const {
    return kept_ ? kept_->rawName : kNoText;
}

void TDirItem::SetRawName(std::string raw) {
    if (raw.empty() && !kept_)
        return;
    MakeKept().rawName = std::move(raw);
    DropKeptIfEmpty();
}

// sourcePath is not cleared, so the block survives when the entry has a non-rooted source.
void TDirItem::ClearKept() {
    if (!kept_)
        return;
    kept_->comment.clear();
    kept_->extras.clear();
    kept_->rawName.clear();
    DropKeptIfEmpty();
}

const std::string &TDirItem::Source() const {
    return kept_ ? kept_->sourcePath : kNoText;
}

void TDirItem::SetSourcePath(const std::string &path) {
    // Example: name "a/b.txt" and path "/a/b.txt" (8 = 7 + 1 bytes) match, so nothing is stored
    // and SourcePath rebuilds "/" + name. Because it is rebuilt, a later rename changes the
    // returned path too. The size test runs first, so path[0] is never read on an empty path.
    sourceIsRootedName_ = path.size() == name.size() + 1 && path[0] == '/' && path.compare(1, name.size(), name) == 0;
    if (sourceIsRootedName_) {
        if (kept_) {
            // Clears a path kept by an earlier call that no longer applies.
            kept_->sourcePath.clear();
            DropKeptIfEmpty();
        }
    } else {
        MakeKept().sourcePath = path;
    }
}

} // namespace tarvo::zip
