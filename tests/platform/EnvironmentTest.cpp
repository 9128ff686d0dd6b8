/*
 * Tests the environment helpers. UserTempFolder returns TMPDIR when set and otherwise a private
 * tarvo-backup/tmp under the XDG cache folder, closed back to 0700 on each call. ConfigHome takes
 * XDG_CONFIG_HOME only when it is absolute and falls back to $HOME/.config. FileAttributes maps a
 * file's type, mode and leading dot to Windows-style attribute bits. ProgramFolder can be
 * overridden for tests, and the priority helpers are exercised in forked processes.
 */
#include "platform/Environment.h"
#include "platform/FileAttributes.h"
#include "platform/Priority.h"
#include "platform/ProgramFolder.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvo::platform;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

mode_t ModeOf(const std::filesystem::path &p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST(Environment, UserTempFolderIsPrivateUnlessTmpdirIsSet) {
    TempDir cache;
    ScopedEnv cacheHome("XDG_CACHE_HOME", cache.path().string());
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/chosen");
        // A set TMPDIR is returned exactly as given.
        EXPECT_EQ(UserTempFolder(), "/var/tmp/chosen");
    }
    // Unsetting TMPDIR forces the private cache folder.
    ScopedEnv tmp("TMPDIR", std::nullopt);
    const auto folder = UserTempFolder();
    EXPECT_EQ(folder, cache.path() / "tarvo-backup" / "tmp");
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(UserTempFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700u) << "a folder left open by someone is closed again";
}

TEST(Environment, ConfigHomeFollowsXdgAndIgnoresRelativeValues) {
    ScopedEnv home("HOME", "/home/fulano");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-user");
        EXPECT_EQ(ConfigHome(), "/etc/xdg-user");
    }
    // A relative value is ignored, so the result falls back to $HOME/.config.
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/path");
    EXPECT_EQ(ConfigHome(), "/home/fulano/.config");
    ScopedEnv user("USER", "fulano");
    EXPECT_EQ(UserName(), "fulano");
    EXPECT_EQ(GetEnvOr("TARVO_SURELY_UNSET_VARIABLE", "padrão"), "padrão");
}

TEST(FileAttributes, WindowsNumberingFromTypeModeAndName) {
    TempDir dir;
    std::filesystem::create_directory(dir / "pasta");
    std::filesystem::create_directory(dir / ".oculta");
    WriteFileBytes(dir / "a.txt", "x");
    WriteFileBytes(dir / ".b", "x");
    WriteFileBytes(dir / "leitura.txt", "x");
    ASSERT_EQ(chmod((dir / "leitura.txt").c_str(), 0444), 0);
    struct Case {
        std::string name;
        uint32_t attributes;
    } cases[] = {
        {"pasta", kAttrDirectory},          {".oculta", kAttrDirectory | kAttrHidden},     {"a.txt", kAttrArchive},
        {".b", kAttrArchive | kAttrHidden}, {"leitura.txt", kAttrArchive | kAttrReadOnly}, {"nada", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileAttributes(dir / c.name), c.attributes) << c.name;
}

TEST(ProgramFolder, IsTheExecutablesFolderUnlessATestChoosesAnother) {
    EXPECT_EQ(ProgramFolder(), ExecutablePath().parent_path());
    EXPECT_TRUE(std::filesystem::exists(ExecutablePath()));
    SetProgramFolderForTesting("/srv/dados");
    EXPECT_EQ(ProgramFolder(), "/srv/dados");
    // An empty path clears the override.
    SetProgramFolderForTesting({});
    EXPECT_EQ(ProgramFolder(), ExecutablePath().parent_path());
}

TEST(Priority, IdleForTheProcessAndRestorableInAChild) {
    // In a child process, so the rest of the tests keep their normal priority.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The I/O priority is read back through the raw syscall, since libc offers no ioprio_get
        // wrapper.
        if (!SetIdlePriority() || sched_getscheduler(0) != SCHED_IDLE || syscall(SYS_ioprio_get, 1, 0) != (3 << 13))
            _exit(1);
        // The grandchild checks that idle scheduling was inherited and that RestoreNormalPriority
        // undoes it.
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            if (sched_getscheduler(0) != SCHED_IDLE)
                _exit(1); // inherited, which is why a process runner restores it
            const bool restored = RestoreNormalPriority();
            if (syscall(SYS_ioprio_get, 1, 0) != ((2 << 13) | 4))
                _exit(1);
            // The scheduler is checked only as root. Otherwise restored may be false without
            // failing the test.
            if (geteuid() == 0 && (!restored || sched_getscheduler(0) != SCHED_OTHER))
                _exit(1);
            _exit(0);
        }
        int status = 0;
        waitpid(grandchild, &status, 0);
        // The exit code tells the parent which level failed: 1 for the child, 2 for the
        // grandchild.
        _exit(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the process is not idle, 2: its child cannot be made normal";
}

} // namespace
