// Entries copied from a previous archive: the copy is byte for byte the entry this archiver would write for
// the file (names in every form, empty and stored files included), the check takes a copied entry by the
// CRC-32 of its compressed bytes and finds a copy that is not what passed before, and a record that is cut,
// altered or another user's is refused.
#include <gtest/gtest.h>

#include "platform/Hmac.h"
#include "platform/RegularFile.h"
#include "platform/SecretBox.h"
#include "support/ArchiveFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "zip/ArchiveCheck.h"
#include "zip/ByteBuffer.h"
#include "zip/ReuseRecord.h"
#include "zip/ReuseSource.h"

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::zip;
using namespace tarvo::zip::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::ScopedEnv;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

struct ReuseTest : ::testing::Test {
    TempDir work;
    ScopedEnv config{"XDG_CONFIG_HOME", (work / "config").string()};
    fs::path source = work / "dados";

    void SetUp() override {
        fs::create_directories(source / "pasta");
        WriteFileBytes(source / "texto.txt", TextBytes(300000, 1));
        WriteFileBytes(source / "ruído.bin", NoiseBytes(70000, 2)); // a name in UTF-8
        WriteFileBytes(source / "vazio.txt", "");
        WriteFileBytes(source / "pasta/guardado.jpg", TextBytes(5000, 3)); // stored: no compression mask
        WriteFileBytes(source / "pasta/pequeno.txt", "abc");
    }

    // Writes `archive` from the folder (reusing `from` when given) and returns the record of what it stored.
    TReuseRecord Write(const fs::path &archive, std::unique_ptr<TReuseSource> from = nullptr, int *copied = nullptr) {
        TZipArchiver zip;
        ConfigureLikeTheRun(zip, archive, source);
        zip.NoCompressionMasks = {"*.jpg"};
        zip.ReuseSettleNs = 0;
        zip.Open(TZipOpenMode::zoCreate);
        zip.UseReuseSource(std::move(from));
        zip.AddFromMasks();
        EXPECT_EQ(zip.LastCommitResult(), ZipCommitResult::crCommitted);
        if (copied)
            *copied = zip.CopiedFiles();
        copiedEntries = zip.CopiedEntries();
        TReuseRecord record = zip.ReuseRecordOfCommit("chave");
        zip.Close();
        record.archive = archive.string();
        record.identity = *platform::IdentityOf(archive);
        return record;
    }
    std::vector<TCopiedEntry> copiedEntries;
};

// The local header and data of a file's entry, where the record puts it (a folder's entry carries the time of
// the run that wrote it, so two archives of the same files differ there).
std::string EntryBytes(const std::string &archive, const TReuseEntry &entry) {
    const size_t at = static_cast<size_t>(entry.localHeaderOffset);
    if (at + kLocalHeaderSize > archive.size())
        return {};
    const size_t names = GetU16(archive.data() + at + 26) + size_t(GetU16(archive.data() + at + 28));
    return archive.substr(at, kLocalHeaderSize + names + static_cast<size_t>(entry.compressedSize));
}

TEST_F(ReuseTest, ACopiedEntryIsByteForByteTheEntryAFreshCompressionWrites) {
    const TReuseRecord first = Write(work / "a.zip");
    ASSERT_EQ(first.entries.size(), 5u);
    std::string refusal;
    int copied = 0;
    const TReuseRecord second = Write(work / "b.zip", TReuseSource::Open(first, refusal), &copied);
    int rereads = 0;
    for (const TReuseEntry &e : first.entries)
        rereads += RereadTurn(e.name, first.generation + 1);
    EXPECT_EQ(copied, 5 - rereads);
    EXPECT_EQ(second.generation, first.generation + 1);
    // Same files, same settings: each file's entry is the same bytes at the same place, whichever way it was
    // made (a folder's entry carries the time of its run, so the whole archives may differ there).
    const std::string original = ReadFileBytes(work / "a.zip"), written = ReadFileBytes(work / "b.zip");
    ASSERT_EQ(second.entries.size(), first.entries.size());
    for (size_t i = 0; i < first.entries.size(); ++i)
        EXPECT_TRUE(EntryBytes(written, first.entries[i]) == EntryBytes(original, first.entries[i]))
            << first.entries[i].name;
    EXPECT_EQ(written.size(), original.size());
    EXPECT_TRUE(UnzipTestPasses(work / "b.zip"));
    EXPECT_EQ(PythonReadBack(work / "b.zip", "/"), PythonReadBack(work / "a.zip", "/"));
    EXPECT_TRUE(CheckArchiveFile(work / "b.zip", true, {}, copiedEntries).Valid());
    for (size_t i = 0; i < first.entries.size(); ++i) {
        EXPECT_EQ(second.entries[i].dataCrc32, first.entries[i].dataCrc32) << first.entries[i].name;
        EXPECT_EQ(second.entries[i].localHeaderOffset, first.entries[i].localHeaderOffset);
    }
}

TEST_F(ReuseTest, TheCheckFindsACopiedEntryWhoseCompressedBytesAreNotTheOnesThatPassed) {
    TReuseRecord first = Write(work / "a.zip");
    std::string refusal;
    int copied = 0;
    Write(work / "b.zip", TReuseSource::Open(first, refusal), &copied);
    ASSERT_GT(copied, 0);
    ASSERT_TRUE(CheckArchiveFile(work / "b.zip", true, {}, copiedEntries).Valid());
    // A record that vouches for other bytes than the copy holds: the entry is named, by its compressed CRC.
    std::vector<TCopiedEntry> wrong = copiedEntries;
    wrong.front().dataCrc32 ^= 1;
    const ArchiveCheckResult r = CheckArchiveFile(work / "b.zip", true, {}, wrong);
    EXPECT_EQ(r.problem, CheckProblem::WrongCrc);
    EXPECT_FALSE(r.entryName.empty());
}

TEST_F(ReuseTest, AnEntryWhoseOldBytesDifferFromWhatWouldBeWrittenIsCompressedInstead) {
    TReuseRecord first = Write(work / "a.zip");
    // The old archive is rewritten with other bytes at every entry's name (its identity taken again, as if
    // the record had been made for it): no copy matches, every file is compressed, and the archive is sound.
    std::string bytes = ReadFileBytes(work / "a.zip");
    for (const TReuseEntry &e : first.entries)
        bytes[static_cast<size_t>(e.localHeaderOffset) + kLocalHeaderSize] ^= 0x20;
    WriteFileBytes(work / "a.zip", bytes);
    first.identity = *platform::IdentityOf(work / "a.zip");
    std::string refusal;
    int copied = -1;
    Write(work / "b.zip", TReuseSource::Open(first, refusal), &copied);
    EXPECT_EQ(copied, 0);
    EXPECT_TRUE(copiedEntries.empty());
    EXPECT_TRUE(UnzipTestPasses(work / "b.zip"));
    EXPECT_TRUE(CheckArchiveFile(work / "b.zip").Valid());
}

// Adjacent entries are copied as one span, their old headers read as one: every header is still checked on its
// own (a damaged one in the middle of a span is compressed, the others copied), a large entry or the span's
// bound ends a span, and an old archive cut short within a span costs copies, never a wrong byte.
TEST_F(ReuseTest, SpansOfAdjacentEntriesAreCopiedWholeWithEveryHeaderStillChecked) {
    fs::create_directories(source / "muitos");
    for (unsigned i = 0; i < 600; ++i) {
        const std::string name = "muitos/arquivo" + std::to_string(1000 + i) + ".txt";
        WriteFileBytes(source / name, i == 300 ? NoiseBytes(400000, i) : TextBytes(100 + i * 7, i));
    }
    const TReuseRecord first = Write(work / "a.zip");
    const std::string original = ReadFileBytes(work / "a.zip");
    int rereads = 0;
    for (const TReuseEntry &e : first.entries)
        rereads += RereadTurn(e.name, first.generation + 1);
    std::vector<size_t> damaged; // two entries inside spans, not on their turn to be read again
    for (size_t i = 40; i < first.entries.size() && damaged.size() < 2; i += 400)
        for (size_t k = i; k < first.entries.size(); ++k)
            if (!RereadTurn(first.entries[k].name, first.generation + 1)) {
                damaged.push_back(k);
                break;
            }
    ASSERT_EQ(damaged.size(), 2u);

    struct Case {
        const char *what;
        bool damage;
        uint64_t cutAt; // 0: the old archive whole
        int minCopied, maxCopied;
    };
    const int all = static_cast<int>(first.entries.size()) - rereads;
    const uint64_t cut = first.entries[damaged[1]].localHeaderOffset + 50;
    const Case cases[] = {
        {"whole", false, 0, all, all},
        {"two headers damaged", true, 0, all - 2, all - 2},
        {"cut short", false, cut, 1, all - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        if (c.damage)
            for (size_t k : damaged)
                bytes[static_cast<size_t>(first.entries[k].localHeaderOffset) + kLocalHeaderSize] ^= 0x20;
        if (c.cutAt)
            bytes.resize(static_cast<size_t>(c.cutAt));
        WriteFileBytes(work / "a.zip", bytes);
        TReuseRecord from = first;
        from.identity = *platform::IdentityOf(work / "a.zip");
        std::string refusal;
        int copied = -1;
        const TReuseRecord second = Write(work / "b.zip", TReuseSource::Open(from, refusal), &copied);
        EXPECT_GE(copied, c.minCopied);
        EXPECT_LE(copied, c.maxCopied);
        EXPECT_EQ(copiedEntries.size(), static_cast<size_t>(copied));
        // Whichever way each file's entry was made, it is the same bytes at the same place.
        ASSERT_EQ(second.entries.size(), first.entries.size());
        const std::string written = ReadFileBytes(work / "b.zip");
        for (size_t k = 0; k < first.entries.size(); ++k) {
            ASSERT_EQ(second.entries[k].localHeaderOffset, first.entries[k].localHeaderOffset);
            EXPECT_TRUE(EntryBytes(written, first.entries[k]) == EntryBytes(original, first.entries[k]))
                << first.entries[k].name;
        }
        EXPECT_TRUE(CheckArchiveFile(work / "b.zip", true, {}, copiedEntries).Valid());
        EXPECT_TRUE(UnzipTestPasses(work / "b.zip"));
        // The files compressed instead keep what was collected of their sources: the next run can copy them.
        for (size_t k = 0; k < first.entries.size(); ++k)
            EXPECT_FALSE(second.entries[k].state != first.entries[k].state) << first.entries[k].name;
        fs::remove(work / "b.zip");
    }
}

TEST_F(ReuseTest, ARecordCutAnywhereAlteredOrOfAnotherUserIsRefused) {
    const TReuseRecord record = Write(work / "a.zip");
    const std::string bytes = EncodeReuseRecord(record);
    std::string refusal;
    ASSERT_TRUE(DecodeReuseRecord(bytes, "chave", refusal)) << refusal;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(DecodeReuseRecord(bytes.substr(0, cut), "chave", refusal)) << cut;
    for (size_t at = 0; at < bytes.size(); at += 7) {
        std::string altered = bytes;
        altered[at] ^= 0x01;
        EXPECT_FALSE(DecodeReuseRecord(altered, "chave", refusal)) << at;
    }
    EXPECT_FALSE(DecodeReuseRecord(bytes, "outra chave", refusal));
    EXPECT_NE(refusal.find("outra entrada"), std::string::npos) << refusal;
    ScopedEnv other{"XDG_CONFIG_HOME", (work / "outro-usuario").string()};
    EXPECT_FALSE(DecodeReuseRecord(bytes, "chave", refusal));
    EXPECT_NE(refusal.find("autenticação"), std::string::npos) << refusal;
}

// A record of a few entries made by hand: a source other than the rooted name, an empty name, names of every
// length up to the longest a record takes.
TReuseRecord HandMadeRecord() {
    TReuseRecord record;
    record.key = "chave";
    record.archive = "/destino/a.zip";
    record.generation = 3;
    const std::vector<std::pair<std::string, std::string>> names = {
        {"pasta/a.txt", ""}, {"", "/outro/lugar"}, {std::string(0xFFFF, 'n'), std::string(0xFFFF, 's')}, {"ç/b", ""}};
    for (size_t i = 0; i < names.size(); ++i) {
        TReuseEntry e;
        e.name = names[i].first;
        e.source = names[i].second;
        e.state = {i + 1, i + 2, int64_t(i) + 3, int64_t(i) + 4, int64_t(i) + 5};
        e.crc32 = uint32_t(i) + 6;
        e.localHeaderOffset = (uint64_t(1) << 40) + i;
        e.compressedSize = i + 8;
        e.dataCrc32 = uint32_t(i) + 9;
        record.entries.push_back(e);
    }
    return record;
}

void ExpectSameEntries(const ReuseEntries &read, const ReuseEntries &written) {
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        const TReuseEntry a = read[i], b = written[i];
        EXPECT_EQ(a.name, b.name) << i;
        EXPECT_EQ(a.source, b.source) << i;
        EXPECT_EQ(a.SourcePath(), b.SourcePath()) << i;
        EXPECT_EQ(a.state, b.state) << i;
        EXPECT_EQ(a.crc32, b.crc32) << i;
        EXPECT_EQ(a.localHeaderOffset, b.localHeaderOffset) << i;
        EXPECT_EQ(a.compressedSize, b.compressedSize) << i;
        EXPECT_EQ(a.dataCrc32, b.dataCrc32) << i;
    }
}

TEST_F(ReuseTest, ARecordReadBackHoldsEveryEntryAsWrittenAndACopyOutlivesIt) {
    const TReuseRecord written = HandMadeRecord();
    EXPECT_EQ(written.entries[1].SourcePath(), "/outro/lugar");
    EXPECT_EQ(written.entries[0].SourcePath(), "/pasta/a.txt");
    std::string refusal;
    std::optional<TReuseRecord> read = DecodeReuseRecord(EncodeReuseRecord(written), "chave", refusal);
    ASSERT_TRUE(read) << refusal;
    EXPECT_EQ(read->archive, written.archive);
    EXPECT_EQ(read->generation, written.generation);
    ExpectSameEntries(read->entries, written.entries);
    const TReuseRecord copy = *read; // the names of the copy are its own
    read.reset();
    ExpectSameEntries(copy.entries, written.entries);
    TReuseEntry tooLong = written.entries[0];
    const std::string name(0x10000, 'x');
    tooLong.name = name;
    TReuseRecord longer = written;
    EXPECT_THROW(longer.entries.push_back(tooLong), std::length_error);
    EXPECT_EQ(longer.entries.size(), written.entries.size());
}

// A record signed with the user's key whose entries do not fill it exactly (a program fault that wrote it,
// not an attack: the key is the user's) is refused as damaged, never read past its end.
TEST_F(ReuseTest, ASignedRecordWhoseEntriesDoNotFillItIsRefused) {
    const TReuseRecord record = HandMadeRecord();
    const std::string encoded = EncodeReuseRecord(record);
    const std::string body = encoded.substr(0, encoded.size() - platform::HmacSha256::kSize);
    // magic, format, key, archive, the archive's identity, generation, then the count
    const size_t countAt = 8 + 4 + 2 + record.key.size() + 2 + record.archive.size() + 40 + 4;
    const size_t firstNameAt = countAt + 8;
    auto sign = [](std::string bytes) {
        platform::HmacSha256 mac(platform::DeriveUserKey("registro de reaproveitamento de arquivos"));
        mac.Update(bytes);
        return bytes + mac.Final();
    };
    std::string refusal;
    ASSERT_TRUE(DecodeReuseRecord(sign(body), "chave", refusal)) << refusal; // the layout above is right
    auto withByte = [&](size_t at, char value) {
        std::string bytes = body;
        bytes[at] = value;
        return bytes;
    };
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"a count of one more", withByte(countAt, char(record.entries.size() + 1))},
        {"a count of one less", withByte(countAt, char(record.entries.size() - 1))},
        {"a name running past the end", withByte(firstNameAt + 1, char(0xFF))},
        {"a name one byte longer", withByte(firstNameAt, char(record.entries[0].name.size() + 1))},
        {"a byte after the entries", body + 'x'},
        {"the last byte missing", body.substr(0, body.size() - 1)},
    };
    for (const auto &[what, bytes] : cases) {
        refusal.clear();
        EXPECT_FALSE(DecodeReuseRecord(sign(bytes), "chave", refusal)) << what;
        EXPECT_NE(refusal.find("danificado"), std::string::npos) << what << ": " << refusal;
    }
}

TEST(ReuseTurns, EveryNameIsReadAgainOnceInAnySevenConsecutiveRecords) {
    for (int n = 0; n < 500; ++n) {
        const std::string name = "pasta/arquivo " + std::to_string(n) + ".txt";
        for (uint32_t start = 0; start < 10; ++start) {
            int turns = 0;
            for (uint32_t g = start; g < start + kRereadTurns; ++g)
                turns += RereadTurn(name, g);
            EXPECT_EQ(turns, 1) << name << " from " << start;
        }
    }
}

} // namespace
