#include "platform/FileLock.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TempDir.h"

using tarvo::platform::FileLock;
using tarvo::platform::IsFileLocked;

namespace {

TEST(FileLockTest, ExclusiveAndSharedLocksExcludeEachOtherAsFlockDoes) {
    tarvo::testing::TempDir dir;
    const auto file = dir.path() / "x.lock";
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_FALSE(std::filesystem::exists(file)); // probing never creates the file

    FileLock first = FileLock::TryAcquire(file);
    ASSERT_TRUE(first.Held());
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(FileLock::TryAcquire(file).Held());
    EXPECT_FALSE(FileLock::TryAcquire(file, FileLock::Mode::Shared).Held());
    EXPECT_TRUE(IsFileLocked(file));

    first.Release();
    EXPECT_FALSE(IsFileLocked(file));
    FileLock shared1 = FileLock::TryAcquire(file, FileLock::Mode::Shared);
    FileLock shared2 = FileLock::TryAcquire(file, FileLock::Mode::Shared);
    EXPECT_TRUE(shared1.Held() && shared2.Held());
    EXPECT_FALSE(FileLock::TryAcquire(file).Held());
    EXPECT_TRUE(IsFileLocked(file));
}

TEST(FileLockTest, LockOfAKilledProcessIsFreeAndAWaitEndsAtItsTimeout) {
    tarvo::testing::TempDir dir;
    const auto file = dir.path() / "x.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        FileLock lock = FileLock::TryAcquire(file);
        const char byte = lock.Held() ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, '1');
    EXPECT_TRUE(IsFileLocked(file));
    EXPECT_FALSE(FileLock::Acquire(file, std::chrono::milliseconds(50)).Held());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_TRUE(FileLock::Acquire(file, std::chrono::milliseconds(1000)).Held());
}

TEST(FileLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    tarvo::testing::TempDir dir;
    const auto target = dir.path() / "elsewhere";
    const auto file = dir.path() / "x.lock";
    std::filesystem::create_symlink(target, file);
    EXPECT_THROW(FileLock::TryAcquire(file), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
