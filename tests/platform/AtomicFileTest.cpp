#include "platform/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvo::platform;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

size_t EntriesIn(const std::filesystem::path &folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(AtomicFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    TempDir dir;
    const auto file = dir / "Jobs.xml";
    WriteFileAtomically(file, std::string("first\0with zero", 15));
    EXPECT_EQ(ReadFileBytes(file), std::string("first\0with zero", 15));
    WriteFileAtomically(file, "second");
    EXPECT_EQ(ReadFileBytes(file), "second");
    WriteFileAtomically(file, "");
    EXPECT_EQ(ReadFileBytes(file), "");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(AtomicFile, KeepsTheModeOfTheFileItReplaces) {
    TempDir dir;
    const auto file = dir / "Config.xml";
    WriteFileBytes(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    WriteFileAtomically(file, "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, FailureLeavesTheOldStateAndNoTemporaryFile) {
    TempDir dir;
    EXPECT_THROW(WriteFileAtomically(dir / "missing" / "Jobs.xml", "x"), std::system_error);

    // A folder in the file's place cannot be replaced by a file: the rename fails after the write.
    std::filesystem::create_directory(dir / "Files.xml");
    WriteFileBytes(dir / "Files.xml" / "inside", "kept");
    EXPECT_THROW(WriteFileAtomically(dir / "Files.xml", "x"), std::system_error);
    EXPECT_EQ(ReadFileBytes(dir / "Files.xml" / "inside"), "kept");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

} // namespace
