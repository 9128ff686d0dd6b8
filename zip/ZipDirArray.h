#pragma once
// The ordered directory of an archive with a name index (stored name to position), so that finding an entry
// by name costs the same whatever the number of entries. Names compare exactly on Linux, where two files may
// differ only in case; case-insensitively (ASCII and Latin-1 letters) on Windows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zip/DirItem.h"

namespace tarvo::zip {

class TZipDirArray {
public:
    int Count() const { return static_cast<int>(count_); }
    // A copy of the entry / the stored entry for changes. Outside 0..Count-1: native codes 2 / 3.
    TDirItem Get(int index) const;
    TDirItem &Ref(int index);
    const TDirItem &At(int index) const;

    // Grows with cleared slots or shrinks; SetCount(0) releases everything. The allocation grows by a step
    // that starts at 500 slots and doubles at each growth, at most 10000, and always to at least `count`.
    void SetCount(int count);
    // Replaces the entry at a position below Count (native code 1 otherwise) and re-indexes its name
    // (native code 58 when the index is out of step with the list).
    void Put(int index, const TDirItem &item);
    // Appends an entry and indexes its name.
    int Add(const TDirItem &item);
    // Removes an entry; the later entries move up by one (native code 4 outside the list).
    void Delete(int index);
    // Position of the entry with this name (compared as NameKey says); -1 when there is none.
    int Find(std::string_view name) const;
    // Changes the stored name and its index entry (native code 59 when the old name is indexed elsewhere).
    void SetName(int index, const std::string &name);
    // Deep copy of all entries.
    void AssignFrom(const TZipDirArray &other);

    size_t Capacity() const { return capacity_; }

    // The key of the name index: the name itself on Linux; in lower case (ASCII and Latin-1) on Windows.
    static std::string NameKey(std::string_view name);
    static uint64_t NameHash(std::string_view name);

private:
    TDirItem &Item(size_t index) { return chunks_[index / kChunk][index % kChunk]; }
    const TDirItem &Item(size_t index) const { return chunks_[index / kChunk][index % kChunk]; }
    void Index(int index);
    void InsertSlot(int index);
    void Rehash(size_t wanted);
    bool Unindex(int index);
    void Reindex();
    bool SameKey(std::string_view name, std::string_view key) const;

    // Entries live in chunks of fixed size, one allocation per chunk: growing the list adds a chunk and never
    // moves the entries (with many entries the old and the new allocation would otherwise be held at once),
    // and no entry pays for an allocation of its own.
    static constexpr size_t kChunk = 1024;
    std::vector<std::unique_ptr<TDirItem[]>> chunks_;
    size_t count_ = 0;
    // Name index: open addressing with linear probing over positions (-1 empty), at most half full; names are
    // compared on the entries themselves, so the index costs four bytes a slot.
    std::vector<int32_t> slots_;
    size_t indexed_ = 0;
    size_t capacity_ = 0;
    size_t growStep_ = 500;
};

} // namespace tarvo::zip
