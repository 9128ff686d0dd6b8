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

// The same for a durable write and one left to the system to flush: only when the bytes reach the disk differs.
TEST(AtomicFile, CreatesAndReplacesLeavingNoTemporaryFile) {
    for (const Durability durability : {Durability::Durable, Durability::NotDurable}) {
        TempDir dir;
        const auto file = dir / "Jobs.xml";
        auto write = [&](std::string_view bytes, NewFileAccess access = NewFileAccess::Default) {
            WriteFileAtomically(file, bytes, access, {}, durability);
        };
        write(std::string("first\0with zero", 15), NewFileAccess::OwnerOnly);
        EXPECT_EQ(ReadFileBytes(file), std::string("first\0with zero", 15));
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        write("second");
        EXPECT_EQ(ReadFileBytes(file), "second");
        write("");
        EXPECT_EQ(ReadFileBytes(file), "");
        EXPECT_EQ(EntriesIn(dir.path()), 1u);

        // A folder in the file's place cannot be replaced by a file: the rename fails after the write.
        std::filesystem::create_directory(dir / "Files.xml");
        EXPECT_THROW(WriteFileAtomically(dir / "Files.xml", "x", NewFileAccess::Default, {}, durability),
                     std::system_error);
        EXPECT_EQ(EntriesIn(dir.path()), 2u);
    }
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
