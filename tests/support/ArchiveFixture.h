#pragma once
// Source trees and the archives the archiver makes of them with the run's settings, for every test folder that
// needs a real archive; the real readers that check what was written are support/ZipReaders.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"
#include "zip/ZipArchiver.h"

namespace tarvo::zip::testing {

// The shared helpers of every test folder (TempDir, RunProgram, the real readers) come with these.
using namespace tarvo::testing;

// Bytes that compress like ordinary files (words and numbers), the same for the same seed.
std::string TextBytes(size_t size, unsigned seed = 1);
// Incompressible bytes.
std::string NoiseBytes(size_t size, unsigned seed = 1);

// An archiver set up as the backup run sets it up (z64Auto, full paths, recursion).
void ConfigureLikeTheRun(TZipArchiver &zip, const std::filesystem::path &archive, const std::filesystem::path &folder,
                         std::vector<std::string> masks = {"*.*"});

// Opens (or creates), adds from masks and closes.
void AddFolder(TZipArchiver &zip);

// Writes a file of `size` bytes that is all holes (reads as zeros) except `tail` written at its end.
void WriteSparseFile(const std::filesystem::path &file, uint64_t size, const std::string &tail);

// Names of the files in `folder` whose name starts with `prefix`.
std::vector<std::string> FilesStartingWith(const std::filesystem::path &folder, const std::string &prefix);

// A test's own folder holding an empty source folder `src` and the path of its archive `archive`, with an
// archiver set up over them as the run sets it up.
class ArchiverTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::filesystem::path src = tmp / "src";
    std::filesystem::path archive = tmp / "a.zip";
    TZipArchiver zip;

    void SetUp() override {
        std::filesystem::create_directories(src);
        ConfigureLikeTheRun(zip, archive, src);
    }
};

// Recorded events of one commit, one line each ("overall ppStart 0 poAdd", "file ppProcess 50 /a/b").
struct EventLog {
    std::vector<std::string> lines;
    void Attach(TZipArchiver &zip);
};

} // namespace tarvo::zip::testing
