/*
 * Tests FileLock and IsFileLocked, which behave like flock. An exclusive lock excludes every other
 * lock, while shared locks coexist. A lock belongs to one open of the file, so a second acquire in
 * the same process still conflicts. Probing never creates the file, a new lock file gets mode
 * 0600, a killed holder frees its lock, a timed Acquire gives up after its timeout and a link in
 * the lock file's place is not followed.
 */
#include "platform/FileLock.h"

#include <csignal>
#include <fcntl.h>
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
    // A lock file created by TryAcquire is readable and writable by the owner only.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Even this process cannot take a second lock, because each TryAcquire opens the file anew.
    EXPECT_FALSE(FileLock::TryAcquire(file).Held());
    EXPECT_FALSE(FileLock::TryAcquire(file, FileLock::Mode::Shared).Held());
    EXPECT_TRUE(IsFileLocked(file));

    first.Release();
    EXPECT_FALSE(IsFileLocked(file));
    FileLock shared1 = FileLock::TryAcquire(file, FileLock::Mode::Shared);
    FileLock shared2 = FileLock::TryAcquire(file, FileLock::Mode::Shared);
    EXPECT_TRUE(shared1.Held() && shared2.Held());
    // One shared holder is enough to block an exclusive lock.
    EXPECT_FALSE(FileLock::TryAcquire(file).Held());
    EXPECT_TRUE(IsFileLocked(file));
}

// A lock taken on a descriptor the caller opened belongs to that open file: it outlives the caller's own
// descriptor and conflicts with every other open of the file, by path or by descriptor.
TEST(FileLockTest, ALockOnAnOpenDescriptorHoldsTheFileItself) {
    tarvo::testing::TempDir dir;
    const auto file = dir.path() / "registro";
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    FileLock held = FileLock::TryAcquireOpen(fd);
    ::close(fd);
    ASSERT_TRUE(held.Held());
    EXPECT_TRUE(IsFileLocked(file));
    EXPECT_FALSE(FileLock::TryAcquire(file).Held());
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A fresh descriptor of the same file conflicts with the held lock.
    EXPECT_FALSE(FileLock::TryAcquireOpen(other).Held());
    held.Release();
    // After Release the same descriptor can take the lock.
    EXPECT_TRUE(FileLock::TryAcquireOpen(other).Held());
    ::close(other);
}

TEST(FileLockTest, LockOfAKilledProcessIsFreeAndAWaitEndsAtItsTimeout) {
    tarvo::testing::TempDir dir;
    const auto file = dir.path() / "x.lock";
    int ready[2];
    // The pipe lets the parent wait until the child really holds the lock before probing.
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
    // Acquire waits for the 50 ms timeout, then returns an object that holds nothing.
    EXPECT_FALSE(FileLock::Acquire(file, std::chrono::milliseconds(50)).Held());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Once the killed child is reaped, its lock is gone.
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_TRUE(FileLock::Acquire(file, std::chrono::milliseconds(1000)).Held());
}

TEST(FileLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    tarvo::testing::TempDir dir;
    const auto target = dir.path() / "elsewhere";
    const auto file = dir.path() / "x.lock";
    std::filesystem::create_symlink(target, file);
    // TryAcquire throws on the link, and the check below shows the link's target was not created.
    EXPECT_THROW(FileLock::TryAcquire(file), std::system_error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
