#pragma once
// The one check of an archive by the real readers: `unzip -t`, `7z t` and Python's zipfile (testzip(), the names
// it holds and, when asked, every entry's bytes compared with the file it must hold).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarvo::testing {

// What an archive must hold: stored name -> source file on disk (folders: name ending in '/', empty source).
using Manifest = std::map<std::string, std::filesystem::path>;

// Every file and folder below `root` under the names spFullPath gives them (the absolute path without its
// leading '/').
void AddTreeFullPaths(Manifest &manifest, const std::filesystem::path &root);

struct ReaderVerdicts {
    bool unzip = false;
    bool sevenZip = false;
    bool python = false;
    std::string details;            // the readers' complaints, for the failure message
    std::vector<std::string> names; // the stored names as Python read them, in stored order

    bool AllAccept() const { return unzip && sevenZip && python; }
};

// Runs the three readers and compares the archive with `manifest` (names and bytes). 7-Zip fails on any warning.
// `allowUnzipWarning` accepts unzip's exit code 1 when it still reports no errors in the data, and 7-Zip's note
// that the archive opens at an offset (both warn about bytes before the first entry of archives made by other
// tools).
ReaderVerdicts CheckWithReaders(const std::filesystem::path &archive, const Manifest &manifest,
                                bool allowUnzipWarning = false);

// The stored names (sorted) once all three readers accepted the archive; adds a test failure otherwise.
std::vector<std::string> NamesReadersAccept(const std::filesystem::path &archive);

// `unzip -t` alone passes.
bool UnzipTestPasses(const std::filesystem::path &archive, std::string *output = nullptr);

// Python's zipfile alone: testzip() finds nothing and, unless `root` is empty, every file entry reads back as
// the file at `root`/name. Returns the stored names in stored order, or throws with the reason.
std::vector<std::string> PythonReadBack(const std::filesystem::path &archive, const std::filesystem::path &root);

// The bytes stored under `name`, read by Python's zipfile; adds a test failure (and gives "") when it cannot.
std::string StoredBytes(const std::filesystem::path &archive, const std::string &name);

} // namespace tarvo::testing
