#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the object dies.
#include <filesystem>
#include <string>

namespace tarvo::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
std::string ReadFileBytes(const std::filesystem::path &file);
void WriteFileBytes(const std::filesystem::path &file, const std::string &bytes);

// The shared fixtures folder (../shared next to the checkout, or $TARVO_SHARED_DIR).
std::filesystem::path SharedDir();

} // namespace tarvo::testing
