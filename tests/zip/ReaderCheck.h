#pragma once
// Checks an archive with the real readers: `unzip -t`, `7z t` and Python's zipfile (testzip() and a full read of
// every entry compared with the bytes it must hold).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tarvo::zip::readers {

// What an archive must hold: stored name -> source file on disk (folders: name ending in '/', empty source).
using Manifest = std::map<std::string, std::filesystem::path>;

// Every file and folder below `root` under the names spFullPath gives them (the absolute path without its
// leading '/').
void AddTreeFullPaths(Manifest &manifest, const std::filesystem::path &root);

struct ReaderVerdicts {
    bool unzip = false;
    bool sevenZip = false;
    bool python = false;
    std::string details; // the readers' complaints, for the failure message
};

// Runs the three readers. 7-Zip fails on any warning. `allowUnzipWarning` accepts unzip's exit code 1 when it
// still reports no errors in the data, and 7-Zip's note that the archive opens at an offset (both warn about
// bytes before the first entry of archives made by other tools).
ReaderVerdicts CheckWithReaders(const std::filesystem::path &archive, const Manifest &manifest,
                                bool allowUnzipWarning = false);

// Writes a file of `size` bytes that is all holes (reads as zeros) except `tail` written at its end.
void WriteSparseFile(const std::filesystem::path &file, uint64_t size, const std::string &tail);

} // namespace tarvo::zip::readers
