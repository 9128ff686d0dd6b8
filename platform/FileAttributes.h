#pragma once
// File attributes in the Windows numbering that the archive format and the retention rules use.
#include <cstdint>
#include <filesystem>

namespace tarvo::platform {

inline constexpr uint32_t kAttrReadOnly = 0x01;
inline constexpr uint32_t kAttrHidden = 0x02;
inline constexpr uint32_t kAttrSystem = 0x04;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;

// Folder 0x10; regular file 0x20; read-only 0x01 when the owner cannot write; hidden 0x02 for a name that
// starts with a dot. Returns 0 when the path cannot be examined.
uint32_t FileAttributes(const std::filesystem::path &path);

} // namespace tarvo::platform
