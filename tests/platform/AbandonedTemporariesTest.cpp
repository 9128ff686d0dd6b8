// The temporaries of atomic writes: a living writer's is locked and kept; a dead one's is removed at the next
// start; anything else that looks like one (a link, a folder, a near name) is left alone, the odd ones named.
#include "platform/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo::platform;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Forks a child that exits at once and reaps it, so the returned pid is that of a process that has
// ended.
pid_t DeadPid() {
    const pid_t child = ::fork();
    // _exit keeps the child from running the parent's exit handlers or flushing its copied stdio
    // buffers.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::string Temp(const std::string &file, pid_t pid, const std::string &random = "0123456789abcdef") {
    return "." + file + ".tmp." + std::to_string(pid) + "." + random;
}

// rfind with position 0 can only match at the start, so this asks whether any entry begins with
// prefix.
bool Contains(const std::vector<std::string> &list, const std::string &prefix) {
    return std::any_of(list.begin(), list.end(), [&](const std::string &s) { return s.rfind(prefix, 0) == 0; });
}

TEST(AbandonedTemporaries, OnlyADeadWritersOwnRegularFilesGoAndOddOnesAreNamed) {
    TempDir dir, outside;
    const pid_t dead = DeadPid();
    WriteFileBytes(outside / "target", "kept");

    const std::string abandoned = Temp("Jobs.xml", dead),
                      abandonedLog = Temp("TarvoBackup.log", dead, "ffffffffffffffff");
    // Both of these carry living pids, this process and its parent, so they must survive the
    // sweep.
    const std::string mine = Temp("Jobs.xml", ::getpid()), parents = Temp("Files.xml", ::getppid());
    const std::string held = Temp("Config.xml", dead, "aaaaaaaaaaaaaaaa");
    // The link points outside the folder. It must be neither removed nor followed, and it is
    // reported as refused.
    const std::string link = Temp("Senhas.xml", dead, "bbbbbbbbbbbbbbbb");
    const std::string folder = Temp("Destinos.xml", dead, "cccccccccccccccc");
    // Each name differs from the pattern in one detail. None is removed, and none is reported
    // either, since refused holds exactly two entries.
    const std::vector<std::string> nearNames{
        "Jobs.xml.tmp." + std::to_string(dead) + ".0123456789abcdef", // no leading dot
        Temp("Jobs.xml", dead, "0123456789ABCDEF"),                   // not our digits
        Temp("Jobs.xml", dead, "0123456789abcde"),                    // one digit short
        ".Jobs.xml.tmp.x" + std::to_string(dead) + ".0123456789abcdef",
        Temp("Jobs\n.xml", dead), // a control character: never one of ours
    };
    for (const std::string &name : {abandoned, abandonedLog, mine, parents, held})
        WriteFileBytes(dir / name, "partial");
    for (const std::string &name : nearNames)
        WriteFileBytes(dir / name, "someone's");
    fs::create_symlink(outside / "target", dir / link);
    fs::create_directory(dir / folder);
    // The lock stays held through the sweep and is dropped only by the close after it.
    const int holder = ::open((dir / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0); // its pid is gone, but a living process still has it

    const AbandonedTemporaries result = RemoveAbandonedTemporaries(dir.path());
    ::close(holder);

    // Directory order is unspecified, so both lists are sorted before they are compared.
    std::vector<std::string> removed = result.removed;
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected{abandoned, abandonedLog};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const std::string &name : {mine, parents, held})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    for (const std::string &name : nearNames)
        EXPECT_EQ(ReadFileBytes(dir / name), "someone's") << name;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_EQ(ReadFileBytes(outside / "target"), "kept");
    EXPECT_TRUE(fs::is_directory(dir / folder));
    EXPECT_EQ(result.refused.size(), 2u);
    // Each refused entry starts with the name and ": ". The text after that is not checked.
    EXPECT_TRUE(Contains(result.refused, link + ": ")) << ::testing::PrintToString(result.refused);
    EXPECT_TRUE(Contains(result.refused, folder + ": ")) << ::testing::PrintToString(result.refused);

    // A folder that cannot be listed has nothing to remove.
    EXPECT_TRUE(RemoveAbandonedTemporaries(dir / "missing").removed.empty());
}

TEST(AbandonedTemporaries, AWritersTemporaryIsLockedUntilItsRenameAndItsNameTellsItsPid) {
    TempDir dir;
    const fs::path file = dir / "Jobs.xml";
    bool seen = false;
    // The hook runs inside the write while the temporary exists and before it is renamed over the
    // target.
    WriteFileAtomically(file, "new", NewFileAccess::Default, [&] {
        std::vector<fs::path> temps;
        for (const auto &e : fs::directory_iterator(dir.path()))
            temps.push_back(e.path());
        // Jobs.xml does not exist yet, so the only entry is the temporary.
        ASSERT_EQ(temps.size(), 1u);
        const std::string name = temps[0].filename().string();
        EXPECT_EQ(name.rfind(".Jobs.xml.tmp." + std::to_string(::getpid()) + ".", 0), 0u) << name;
        EXPECT_EQ(ReadFileBytes(temps[0]), "new");
        const int fd = ::open(temps[0].c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A second open of the same file cannot take the lock even in this process, because flock
        // locks belong to the open file, not to the process.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
        // A sweep during the write leaves the writer's temporary, since its pid is alive and it is
        // locked.
        EXPECT_TRUE(RemoveAbandonedTemporaries(dir.path()).removed.empty());
        seen = true;
    });
    // seen proves the hook actually ran.
    EXPECT_TRUE(seen);
    EXPECT_EQ(ReadFileBytes(file), "new");

    // A hook that throws leaves the old file and no temporary.
    EXPECT_THROW(WriteFileAtomically(file, "newer", NewFileAccess::Default, [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(file), "new");
    // Only Jobs.xml remains: the temporary of the failed write is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
