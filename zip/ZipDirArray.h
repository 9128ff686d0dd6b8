#pragma once
// The ordered directory of an archive with a name index (stored name to position), so that finding an entry
// by name costs the same whatever the number of entries. Names compare exactly on Linux, where two files may
// differ only in case; case-insensitively (ASCII and Latin-1 letters) on Windows.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zip/DirItem.h"

namespace tarvo::zip {

class TZipDirArray {
public:
    int Count() const { return static_cast<int>(items_.size()); }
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
    void Index(int index);
    bool Unindex(int index);
    void Reindex();

    // Entries live apart from the list, so growing the list moves pointers, never the entries: with many
    // entries the old and the new allocation would otherwise be held at once.
    std::vector<std::unique_ptr<TDirItem>> items_;
    std::unordered_multimap<uint64_t, int> index_; // hash of the name key -> position
    size_t capacity_ = 0;
    size_t growStep_ = 500;
};

} // namespace tarvo::zip
