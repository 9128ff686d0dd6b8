#include "zip/DirItem.h"

#include <algorithm>

namespace tarvo::zip {

uint64_t TDirItem::UncompressedSize() const {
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

void TDirItem::SetSourcePath(const std::string &path) {
    sourceIsRootedName_ = path.size() == name.size() + 1 && path[0] == '/' && path.compare(1, name.size(), name) == 0;
    if (sourceIsRootedName_)
        sourcePath_.clear();
    else
        sourcePath_ = path;
}

void TDirItem::RemoveExtra(uint16_t id) {
    extras.erase(std::remove_if(extras.begin(), extras.end(), [id](const TExtraField &f) { return f.id == id; }),
                 extras.end());
}

} // namespace tarvo::zip
