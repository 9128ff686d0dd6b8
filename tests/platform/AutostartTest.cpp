/*
 * Tests the autostart entry that the program writes under the user's config folder. The fixture
 * points XDG_CONFIG_HOME at a temporary folder, so the entry is expected at
 * <config>/autostart/Tarvo Backup.desktop. Turning autostart on writes a desktop entry whose Exec
 * line quotes the executable and adds /autorun, and turning it off deletes that entry. An entry
 * that already exists counts as on, whatever it holds, and is not rewritten. A folder that cannot
 * be made gives false, not an exception.
 */
#include "platform/Autostart.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace tarvo::platform;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

// Members are built in declaration order, so config exists before env reads its path and before
// entry is formed from it.
class AutostartTest : public ::testing::Test {
protected:
    TempDir config;
    ScopedEnv env{"XDG_CONFIG_HOME", config.path().string()};
    std::filesystem::path entry = config.path() / "autostart" / "Tarvo Backup.desktop";
};

TEST_F(AutostartTest, TurnsOnAndOffWithTheQuotedExecutableAndAutorun) {
    EXPECT_EQ(AutostartEntryPath("Tarvo Backup"), entry);
    EXPECT_FALSE(IsAutostartEnabled("Tarvo Backup"));
    ASSERT_TRUE(SetAutostartEnabled("Tarvo Backup", "/opt/meu backup/TarvoBackup", true));
    EXPECT_TRUE(IsAutostartEnabled("Tarvo Backup"));
    const std::string content = ReadFileBytes(entry);
    EXPECT_EQ(content.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(content.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(content.find("\nName=Tarvo Backup\n"), std::string::npos);
    EXPECT_NE(content.find("\nExec=\"/opt/meu backup/TarvoBackup\" /autorun\n"), std::string::npos) << content;

    ASSERT_TRUE(SetAutostartEnabled("Tarvo Backup", "/opt/meu backup/TarvoBackup", false));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // With no entry present, turning off still reports success.
    EXPECT_TRUE(SetAutostartEnabled("Tarvo Backup", "/x", false)) << "already off: nothing to do";
}

TEST_F(AutostartTest, PresentEntryCountsWhateverItHoldsAndIsLeftAsItIs) {
    std::filesystem::create_directories(entry.parent_path());
    WriteFileBytes(entry, "anything");
    EXPECT_TRUE(IsAutostartEnabled("Tarvo Backup"));
    EXPECT_TRUE(SetAutostartEnabled("Tarvo Backup", "/opt/TarvoBackup", true));
    EXPECT_EQ(ReadFileBytes(entry), "anything");
}

TEST_F(AutostartTest, EscapesCharactersTheExecLineGivesMeaning) {
    ASSERT_TRUE(SetAutostartEnabled("Tarvo Backup", "/opt/a\"b$c`d\\e%f/TarvoBackup", true));
    EXPECT_NE(ReadFileBytes(entry).find("Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f/TarvoBackup\" /autorun\n"),
              std::string::npos)
        << ReadFileBytes(entry);
}

TEST_F(AutostartTest, UnwritableFolderReportsFailureQuietly) {
    // A regular file named autostart stands where the folder must be made.
    WriteFileBytes(config.path() / "autostart", "a file where the folder should be");
    EXPECT_FALSE(SetAutostartEnabled("Tarvo Backup", "/opt/TarvoBackup", true));
    EXPECT_FALSE(IsAutostartEnabled("Tarvo Backup"));
}

} // namespace
