/*
 * Tests protection of stored secrets with a per-user key kept under the XDG config folder.
 * ProtectSecret output is marked so IsProtectedSecret recognizes it, differs on every call and
 * reads back through UnprotectSecret. Unmarked values pass through unchanged. The key file holds
 * 32 bytes, has mode 0600 inside a 0700 folder, is created once and is never replaced when
 * damaged. Tampered, malformed, too short and other users' values throw runtime_error.
 * DeriveUserKey gives a stable 32-byte key per purpose and per user.
 */
#include "platform/SecretBox.h"

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

using namespace tarvo::platform;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;

namespace {

class SecretBoxTest : public ::testing::Test {
protected:
    TempDir config;
    // Each test gets its own config folder, and so its own key file.
    ScopedEnv env{"XDG_CONFIG_HOME", config.path().string()};
};

mode_t ModeOf(const std::filesystem::path &p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

TEST_F(SecretBoxTest, RoundTripsAndNeverShowsThePlainText) {
    for (const std::string &plain : std::vector<std::string>{"", "x", "s3nh@ ção €", std::string(300, 'k')}) {
        const std::string stored = ProtectSecret(plain);
        EXPECT_TRUE(IsProtectedSecret(stored));
        // The empty and one-character secrets are skipped, since they could show up in the encoded
        // text by chance.
        if (plain.size() > 1) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
        EXPECT_EQ(UnprotectSecret(stored), plain);
        EXPECT_NE(ProtectSecret(plain), stored) << "a fresh nonce every time";
    }
}

TEST_F(SecretBoxTest, PlainValuesFromOldFilesPassThrough) {
    for (const std::string plain : {"", "senha", "{TVB", "TVB1}abc"}) {
        // Near-misses of the marker are not taken as protected and are returned as they are.
        EXPECT_FALSE(IsProtectedSecret(plain));
        EXPECT_EQ(UnprotectSecret(plain), plain);
    }
}

TEST_F(SecretBoxTest, KeyFileIsPrivateAndKept) {
    const std::string stored = ProtectSecret("senha");
    const auto key = config.path() / "tarvo-backup" / "secret.key";
    ASSERT_TRUE(std::filesystem::exists(key));
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
    EXPECT_EQ(std::filesystem::file_size(key), 32u);
    ProtectSecret("outra");
    EXPECT_EQ(UnprotectSecret(stored), "senha") << "the key is created once and reused";
}

TEST_F(SecretBoxTest, DamagedOrForeignValuesAreRefused) {
    std::string stored = ProtectSecret("senha");
    std::string flipped = stored;
    // Choosing A or B guarantees the character changes, which spoils the data near the end and
    // must fail authentication.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_THROW(UnprotectSecret(flipped), std::runtime_error);
    EXPECT_THROW(UnprotectSecret("{TVB1}not base64!"), std::runtime_error);
    EXPECT_THROW(UnprotectSecret("{TVB1}QUJD"), std::runtime_error); // too short for nonce and tag

    TempDir otherUser;
    // Another config folder means another key, which cannot open a value protected with the first.
    ScopedEnv other("XDG_CONFIG_HOME", otherUser.path().string());
    EXPECT_THROW(UnprotectSecret(stored), std::runtime_error);
}

// A derived key is the user's own, one per purpose, steady, and never the protection key itself.
TEST_F(SecretBoxTest, DerivedKeysDifferByPurposeAndUserAndAreNotTheKey) {
    const std::string journal = DeriveUserKey("commit journal");
    EXPECT_EQ(journal.size(), 32u);
    EXPECT_EQ(DeriveUserKey("commit journal"), journal);
    EXPECT_NE(DeriveUserKey("other purpose"), journal);
    // The derived key differs from the raw bytes of the key file.
    EXPECT_NE(tarvo::testing::ReadFileBytes(config.path() / "tarvo-backup" / "secret.key"), journal);
    TempDir otherUser;
    ScopedEnv other("XDG_CONFIG_HOME", otherUser.path().string());
    EXPECT_NE(DeriveUserKey("commit journal"), journal);
}

TEST_F(SecretBoxTest, DamagedKeyFileIsNeverReplaced) {
    std::filesystem::create_directories(config.path() / "tarvo-backup");
    const auto key = config.path() / "tarvo-backup" / "secret.key";
    tarvo::testing::WriteFileBytes(key, "short");
    // A key file of the wrong size makes protection throw, and the file is left untouched.
    EXPECT_THROW(ProtectSecret("senha"), std::runtime_error);
    EXPECT_EQ(tarvo::testing::ReadFileBytes(key), "short");
}

} // namespace
