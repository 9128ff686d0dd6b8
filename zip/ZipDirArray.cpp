/*
 * Keeps the entries of a directory in fixed-size chunks, with a name index over their positions.
 * slots_ is an open-addressing table with linear probing; Index grows it to stay at most half
 * full, and Find walks one probe run, comparing names on the entries themselves. Every change that
 * touches a name keeps slots_ in step: Unindex drops the old slot before the item changes, and
 * Index adds the new slot after it. Delete and a shrinking SetCount shift positions, so they
 * rebuild the whole index. Entries with empty names are never indexed.
 */
#include "zip/ZipDirArray.h"

#include <algorithm>
#include <functional>

#include "zip/ZipException.h"

namespace tarvo::zip {

std::string TZipDirArray::NameKey(std::string_view name) {
#ifdef _WIN32
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        auto c = static_cast<unsigned char>(key[i]);
        if (c >= 'A' && c <= 'Z') {
            // ASCII upper case to lower case by adding 32.
            key[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < key.size()) {
            // U+00C0..U+00DE (except U+00D7) are the upper-case Latin-1 letters: C3 80..C3 9E in UTF-8.
            auto d = static_cast<unsigned char>(key[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                key[i + 1] = static_cast<char>(d + 0x20);
            // The second byte is skipped whether or not it changed, so it is never taken as a lead
            // byte.
            ++i;
        }
    }
    return key;
#else
    // File names on Linux differ by case ("xt_MARK.h" and "xt_mark.h" in one folder): an index that folded
    // case would let the second file replace the first, and the backup would silently miss a file.
    return std::string(name);
#endif
}

uint64_t TZipDirArray::NameHash(std::string_view name) {
#ifdef _WIN32
    // Hashes the folded key, so names equal under folding land in the same probe run.
    return std::hash<std::string>{}(NameKey(name));
#else
    return std::hash<std::string_view>{}(name); // the key is the name itself: no copy
#endif
}

TDirItem TZipDirArray::Get(int index) const {
    // Get returns a copy; Ref and At return references, and growth only adds chunks without moving
    // the entries.
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirGetIndex);
    return Item(static_cast<size_t>(index));
}

TDirItem &TZipDirArray::Ref(int index) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirRefIndex);
    return Item(static_cast<size_t>(index));
}

const TDirItem &TZipDirArray::At(int index) const {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirGetIndex);
    return Item(static_cast<size_t>(index));
}

void TZipDirArray::SetCount(int count) {
    // Releases both storage and index and starts the growth step again at 500.
    if (count <= 0) {
        chunks_.clear();
        chunks_.shrink_to_fit();
        count_ = 0;
        slots_.clear();
        slots_.shrink_to_fit();
        indexed_ = 0;
        capacity_ = 0;
        growStep_ = 500;
        return;
    }
    auto wanted = static_cast<size_t>(count);
    if (wanted > capacity_) {
        // capacity_ is bookkeeping only, because storage grows by chunks: from 0, a count of 1
        // gives 500 with step 1000, then a count of 501 gives 1500 with step 2000.
        capacity_ = std::max(wanted, capacity_ + growStep_);
        growStep_ = std::min<size_t>(growStep_ * 2, 10000);
    }
    if (wanted < count_) {
        for (size_t i = wanted; i < count_; ++i)
            Item(i) = TDirItem{}; // slots past the end hold nothing
        count_ = wanted;
        // Keeps only the chunks still in use: a count of 1025 keeps 2.
        while (chunks_.size() > (count_ + kChunk - 1) / kChunk)
            chunks_.pop_back();
        // The dropped entries may hold slots, and Delete has shifted positions, so the index is
        // rebuilt from scratch.
        Reindex();
    } else {
        while (chunks_.size() * kChunk < wanted)
            chunks_.push_back(std::make_unique<TDirItem[]>(kChunk));
        count_ = wanted;
    }
}

void TZipDirArray::Put(int index, const TDirItem &item) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirPutIndex);
    // Must run before the overwrite, because the slot is found by hashing the old name.
    if (!Unindex(index))
        throw EZipException(native::kHashPut);
    Item(static_cast<size_t>(index)) = item;
    Index(index);
}

int TZipDirArray::Add(const TDirItem &item) {
    int index = Count();
    SetCount(index + 1);
    Item(static_cast<size_t>(index)) = item;
    Index(index);
    return index;
}

void TZipDirArray::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirDeleteIndex);
    // Every later entry moves down one position, which makes their slots stale until the rebuild
    // in SetCount.
    for (size_t i = static_cast<size_t>(index); i + 1 < count_; ++i)
        Item(i) = std::move(Item(i + 1));
    SetCount(Count() - 1); // clears the last slot and rebuilds the index
}

bool TZipDirArray::SameKey(std::string_view name, std::string_view key) const {
#ifdef _WIN32
    return NameKey(name) == key;
#else
    return name == key;
#endif
}

int TZipDirArray::Find(std::string_view name) const {
    if (slots_.empty())
        return -1;
    const std::string key = NameKey(name);
    const size_t mask = slots_.size() - 1;
    int found = -1;
    // The walk stops at the first empty slot; among entries with equal keys the lowest position
    // wins.
    for (size_t s = static_cast<size_t>(NameHash(key)) & mask; slots_[s] >= 0; s = (s + 1) & mask) {
        const int at = slots_[s];
        if ((found < 0 || at < found) && SameKey(Item(static_cast<size_t>(at)).name, key))
            found = at;
    }
    return found;
}

void TZipDirArray::SetName(int index, const std::string &name) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirRefIndex);
    if (!Unindex(index))
        throw EZipException(native::kHashSetName);
    Item(static_cast<size_t>(index)).name = name;
    Item(static_cast<size_t>(index)).SetRawName({});
    Index(index);
}

void TZipDirArray::AssignFrom(const TZipDirArray &other) {
    if (this == &other)
        return;
    chunks_.clear();
    count_ = 0;
    while (chunks_.size() * kChunk < other.count_)
        chunks_.push_back(std::make_unique<TDirItem[]>(kChunk));
    for (size_t i = 0; i < other.count_; ++i)
        Item(i) = other.Item(i);
    count_ = other.count_;
    // Positions stay the same in the copy, so the slot table can be copied as it is.
    slots_ = other.slots_;
    indexed_ = other.indexed_;
    capacity_ = std::max(capacity_, count_);
}

void TZipDirArray::Index(int index) {
    if (Item(static_cast<size_t>(index)).name.empty())
        return;
    // The first name makes 1024 slots; with 512 names indexed in 1024 slots, the 513th makes
    // (513)*2 = 1026 > 1024 and rehashes to 4096.
    if ((indexed_ + 1) * 2 > slots_.size())
        Rehash((indexed_ + 1) * 4);
    InsertSlot(index);
}

void TZipDirArray::InsertSlot(int index) {
    const size_t mask = slots_.size() - 1;
    size_t s = static_cast<size_t>(NameHash(Item(static_cast<size_t>(index)).name)) & mask;
    while (slots_[s] >= 0)
        s = (s + 1) & mask;
    slots_[s] = index;
    ++indexed_;
}

// Makes room for at least `wanted` slots, keeping what is indexed.
void TZipDirArray::Rehash(size_t wanted) {
    // A power of two of at least 1024, so slots_.size()-1 works as the probe mask.
    size_t size = 1024;
    while (size < wanted)
        size *= 2;
    // The new empty table is swapped in and the old slots are inserted again, which also recounts
    // indexed_.
    std::vector<int32_t> old(size, -1);
    old.swap(slots_);
    indexed_ = 0;
    for (int32_t at : old)
        if (at >= 0)
            InsertSlot(at);
}

// Removes the index entry of the name at `index`; false when the name is indexed but not at this position.
bool TZipDirArray::Unindex(int index) {
    const std::string &name = Item(static_cast<size_t>(index)).name;
    if (name.empty())
        return true;
    if (slots_.empty())
        return false;
    const size_t mask = slots_.size() - 1;
    size_t s = static_cast<size_t>(NameHash(name)) & mask;
    // Probes from the name's home until this position or an empty slot.
    while (slots_[s] >= 0 && slots_[s] != index)
        s = (s + 1) & mask;
    if (slots_[s] < 0)
        return false;
    // Backward-shift deletion: later members of the probe run move into the hole when their home allows it.
    size_t hole = s;
    for (size_t next = (hole + 1) & mask; slots_[next] >= 0; next = (next + 1) & mask) {
        const size_t home = static_cast<size_t>(NameHash(Item(static_cast<size_t>(slots_[next])).name)) & mask;
        // An entry may fill the hole only when its home is outside the cyclic range (hole, next];
        // with hole 5 and next 7, home 6 stays and home 4 moves.
        const bool movable = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
        if (movable) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = -1;
    --indexed_;
    return true;
}

void TZipDirArray::Reindex() {
    slots_.clear();
    indexed_ = 0;
    // Sized for twice the entry count, so the table starts at most half full.
    if (count_ > 0)
        Rehash(count_ * 2);
    for (int i = 0; i < Count(); ++i)
        Index(i);
}

} // namespace tarvo::zip
