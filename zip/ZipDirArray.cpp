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
            key[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < key.size()) {
            // U+00C0..U+00DE (except U+00D7) are the upper-case Latin-1 letters: C3 80..C3 9E in UTF-8.
            auto d = static_cast<unsigned char>(key[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97)
                key[i + 1] = static_cast<char>(d + 0x20);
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
    return std::hash<std::string>{}(NameKey(name));
}

TDirItem TZipDirArray::Get(int index) const {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirGetIndex);
    return *items_[index];
}

TDirItem &TZipDirArray::Ref(int index) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirRefIndex);
    return *items_[index];
}

const TDirItem &TZipDirArray::At(int index) const {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirGetIndex);
    return *items_[index];
}

void TZipDirArray::SetCount(int count) {
    if (count <= 0) {
        items_.clear();
        items_.shrink_to_fit();
        index_.clear();
        capacity_ = 0;
        growStep_ = 500;
        return;
    }
    auto wanted = static_cast<size_t>(count);
    if (wanted > capacity_) {
        capacity_ = std::max(wanted, capacity_ + growStep_);
        growStep_ = std::min<size_t>(growStep_ * 2, 10000);
        items_.reserve(capacity_);
    }
    if (wanted < items_.size()) {
        items_.resize(wanted);
        Reindex();
    } else {
        while (items_.size() < wanted)
            items_.push_back(std::make_unique<TDirItem>());
    }
}

void TZipDirArray::Put(int index, const TDirItem &item) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirPutIndex);
    if (!Unindex(index))
        throw EZipException(native::kHashPut);
    *items_[index] = item;
    Index(index);
}

int TZipDirArray::Add(const TDirItem &item) {
    int index = Count();
    SetCount(index + 1);
    *items_[index] = item;
    Index(index);
    return index;
}

void TZipDirArray::Delete(int index) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirDeleteIndex);
    items_.erase(items_.begin() + index);
    Reindex();
}

int TZipDirArray::Find(std::string_view name) const {
    std::string key = NameKey(name);
    auto [first, last] = index_.equal_range(std::hash<std::string>{}(key));
    int found = -1;
    for (auto it = first; it != last; ++it)
        if ((found < 0 || it->second < found) && NameKey(items_[it->second]->name) == key)
            found = it->second;
    return found;
}

void TZipDirArray::SetName(int index, const std::string &name) {
    if (index < 0 || index >= Count())
        throw EZipException(native::kDirRefIndex);
    if (!Unindex(index))
        throw EZipException(native::kHashSetName);
    items_[index]->name = name;
    items_[index]->rawName.clear();
    Index(index);
}

void TZipDirArray::AssignFrom(const TZipDirArray &other) {
    items_.clear();
    items_.reserve(other.items_.size());
    for (const auto &item : other.items_)
        items_.push_back(std::make_unique<TDirItem>(*item));
    index_ = other.index_;
    capacity_ = std::max(capacity_, items_.size());
}

void TZipDirArray::Index(int index) {
    if (!items_[index]->name.empty())
        index_.emplace(NameHash(items_[index]->name), index);
}

// Removes the index entry of the name at `index`; false when the name is indexed but not at this position.
bool TZipDirArray::Unindex(int index) {
    const std::string &name = items_[index]->name;
    if (name.empty())
        return true;
    auto [first, last] = index_.equal_range(NameHash(name));
    for (auto it = first; it != last; ++it) {
        if (it->second == index) {
            index_.erase(it);
            return true;
        }
    }
    return false;
}

void TZipDirArray::Reindex() {
    index_.clear();
    index_.reserve(items_.size());
    for (int i = 0; i < Count(); ++i)
        Index(i);
}

} // namespace tarvo::zip
