// Data files left by the original program (Windows-1252, change logs, plain passwords, a Base64 memo) load as
// their current rows, and our first write after a change replaces the log by those rows.
#include "StoreTestSupport.h"

#include "platform/SecretBox.h"
#include "store/PacketValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace tarvo::store::testing {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::ReadFileBytes;
using Record = std::map<std::string, std::string>;

// The fixtures are copied before each test opens them, so writes made by the tests never reach
// these shared originals.
const fs::path kFixtures = tarvo::testing::SharedDir() / "fixtures" / "original-datafiles";

// One flat JSON object of string values per line.
Record ParseJsonLine(const std::string &line) {
    Record out;
    size_t i = 0;
    auto readString = [&]() {
        std::string s;
        // find skips everything up to the next quote, including the braces, colons and commas
        // between strings; the +1 steps past that quote.
        i = line.find('"', i) + 1;
        while (line[i] != '"') {
            if (line[i] == '\\') {
                const char e = line[++i];
                s += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                s += line[i];
            }
            ++i;
        }
        // Steps past the closing quote so that the next find starts after this string.
        ++i;
        return s;
    };
    // Each pass reads one key and then its value. The loop stops when no quote remains after the
    // last value.
    while (line.find('"', i) != std::string::npos) {
        std::string key = readString();
        out[key] = readString();
    }
    return out;
}

// The current job's non-empty fields in the file's own text form.
Record JobAsWritten(const Table &t) {
    Record out;
    for (const FieldDef &f : t.Fields()) {
        // Null fields are left out of the record, so they must also be missing from the matching
        // expected line rather than given as "".
        if (t.IsNull(f.name))
            continue;
        Value v;
        switch (f.type) {
        case FieldType::Text:
            v = t.AsString(f.name);
            break;
        case FieldType::Integer:
            v = t.AsInteger(f.name);
            break;
        case FieldType::Boolean:
            v = t.AsBoolean(f.name);
            break;
        // Every type other than text, integer and boolean is read as a date-time.
        default:
            v = t.AsDateTime(f.name);
            break;
        }
        // Encoding each value back to the file's text form lets the record be compared as strings
        // with the JSON lines of the expected file.
        out[f.name] = EncodePacketValue(f.type, v);
    }
    return out;
}

struct CopiedFixtures {
    tarvo::testing::TempDir dir;
    CopiedFixtures() {
        // A new temporary folder for each instance keeps every test's writes apart from the
        // others.
        for (const char *name : {"Config.xml", "Jobs.xml", "Files.xml"})
            fs::copy_file(kFixtures / name, dir / name);
    }
};

std::vector<Record> JobsById(JobStore &store) {
    // The std::map orders rows by IDTrabalho. This makes the result independent of the table's own
    // order, which is 3, 2, 1.
    std::map<int32_t, Record> byId;
    Table &t = store.Trabalhos();
    for (t.First(); !t.Eof(); t.Next())
        byId[t.AsInteger("IDTrabalho")] = JobAsWritten(t);
    std::vector<Record> out;
    for (auto &[id, r] : byId)
        out.push_back(r);
    return out;
}

TEST(OriginalFiles, JobsLoadAsTheirCurrentRows) {
    CopiedFixtures files;
    JobStore store(files.dir.path());
    store.AbrirArquivosDados(true);
    // The failure text is streamed only when the assertion fails, so index 0 is read only when the
    // list is not empty.
    ASSERT_TRUE(store.FalhasAbertura().empty()) << store.FalhasAbertura()[0].Texto();

    std::vector<Record> expected;
    std::istringstream lines(ReadFileBytes(kFixtures / "expected-jobs.jsonl"));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            expected.push_back(ParseJsonLine(line));
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(JobsById(store), expected);

    // Next-run order of the current rows.
    std::vector<int32_t> order;
    Table &t = store.Trabalhos();
    for (t.First(); !t.Eof(); t.Next())
        order.push_back(t.AsInteger("IDTrabalho"));
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1}));
}

TEST(OriginalFiles, FileEntriesAndSettingsLoadWithTheirChanges) {
    CopiedFixtures files;
    JobStore store(files.dir.path());
    store.AbrirArquivosDados(true);
    ASSERT_TRUE(store.FalhasAbertura().empty());

    Table &jobs = store.Trabalhos();
    Table &entries = store.Arquivos();
    // Locating a job moves the entries table to that job's entries only. This is why RecordCount
    // is 2 here and 1 for jobs 3 and 2.
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 1));
    ASSERT_EQ(entries.RecordCount(), 2);
    entries.First();
    EXPECT_EQ(entries.AsString("CaminhoArquivo"), "D:\\Posto\\Sistema 1\\");
    entries.Next();
    EXPECT_EQ(entries.AsString("Mascara"), "[Wizard]");
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 3));
    ASSERT_EQ(entries.RecordCount(), 1);
    EXPECT_EQ(entries.AsString("Mascara"), "*.*");
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 2)); // its entry was changed after it was added
    ASSERT_EQ(entries.RecordCount(), 1);
    EXPECT_EQ(entries.AsString("CaminhoArquivo"), "D:\\Posto\\Sistema 2\\");
    EXPECT_EQ(entries.AsString("Mascara"), "*.doc *.xls");
    EXPECT_FALSE(entries.AsBoolean("SubPastas"));
    EXPECT_TRUE(entries.AsBoolean("isPasta"));

    Table &c = store.Config();
    ASSERT_EQ(c.RecordCount(), 1);
    // These accented strings come from the Windows-1252 fixture, and the comparison is against
    // this source file's own encoding of the same text.
    EXPECT_EQ(c.AsString("emailAssunto"), "Backup concluído");
    EXPECT_EQ(c.AsString("emailTexto"), "Relatório do backup\r\nPosto São João");
    // Both passwords are read exactly as the fixture stores them, in the clear.
    EXPECT_EQ(c.AsString("smtpSenha"), "segredo-antigo");
    EXPECT_EQ(c.AsString("ftpSenha"), "ftp-antigo");
    EXPECT_EQ(c.AsString("ftpHost"), "ftp.posto.example");
    EXPECT_EQ(c.AsInteger("smtpPorta"), 25);
    EXPECT_TRUE(c.AsBoolean("autoWizard"));
}

TEST(OriginalFiles, UnchangedFilesAreLeftAloneAndAChangeWritesOnlyCurrentRows) {
    CopiedFixtures files;
    {
        JobStore store(files.dir.path());
        store.AbrirArquivosDados(true);
        // An open followed by a close with no change in between must leave all three files byte
        // for byte as they were.
        store.AbrirArquivosDados(false);
    }
    for (const char *name : {"Config.xml", "Jobs.xml", "Files.xml"})
        EXPECT_EQ(ReadFileBytes(files.dir / name), ReadFileBytes(kFixtures / name)) << name;

    std::vector<Record> before;
    {
        JobStore store(files.dir.path());
        store.AbrirArquivosDados(true);
        before = JobsById(store);
        // First() is job 3 in the table's order. Job 3 is also the last row of the id-sorted list,
        // which is why before[2] is the one updated.
        store.Trabalhos().First();
        store.Trabalhos().Edit();
        store.Trabalhos().SetString("Descricao", "Relatórios mensais");
        store.Trabalhos().Post();
        store.Config().Edit();
        store.Config().SetBoolean("ftpAutoEnviar", true);
        store.Config().Post();
        before[2]["Descricao"] = "Relatórios mensais";
    }
    const std::string jobs = ReadFileBytes(files.dir / "Jobs.xml");
    // The write of the changed jobs keeps only the current rows, with no row states or change log.
    EXPECT_EQ(jobs.find("RowState"), std::string::npos);
    EXPECT_EQ(jobs.find("CHANGE_LOG"), std::string::npos);
    const std::string config = ReadFileBytes(files.dir / "Config.xml");
    // After the settings change, Config.xml no longer holds the plain passwords, yet they still
    // read back the same below.
    EXPECT_EQ(config.find("segredo-antigo"), std::string::npos);
    EXPECT_EQ(config.find("ftp-antigo"), std::string::npos);

    JobStore store(files.dir.path());
    store.AbrirArquivosDados(true);
    EXPECT_EQ(JobsById(store), before);
    EXPECT_EQ(store.Config().AsString("smtpSenha"), "segredo-antigo");
    EXPECT_TRUE(store.Config().AsBoolean("ftpAutoEnviar"));
}

} // namespace
} // namespace tarvo::store::testing
