// The data files: exact written shape, value encodings, broken files, passwords, write failures.
#include "StoreTestSupport.h"

#include "platform/SecretBox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvo::store::testing {
namespace {

using tarvo::testing::ReadFileBytes;
using tarvo::testing::WriteFileBytes;

const std::string kDecl = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
const std::string kFilesFields =
    "<FIELD attrname=\"IDTrabalho\" fieldtype=\"i4\"/><FIELD attrname=\"CaminhoArquivo\" fieldtype=\"string\" "
    "WIDTH=\"255\"/><FIELD attrname=\"isPasta\" fieldtype=\"boolean\"/><FIELD attrname=\"SubPastas\" "
    "fieldtype=\"boolean\"/><FIELD attrname=\"Progresso\" fieldtype=\"i4\"/><FIELD attrname=\"Mascara\" "
    "fieldtype=\"string\" WIDTH=\"255\"/></FIELDS><PARAMS LCID=\"1046\"/></METADATA>";

// The value of one attribute in the first ROW that has it, as written (still escaped).
std::string RawAttribute(const std::string &file, const std::string &name) {
    const std::string key = " " + name + "=\"";
    size_t at = file.find(key, file.find("<ROWDATA>"));
    if (at == std::string::npos)
        return "<none>";
    at += key.size();
    return file.substr(at, file.find('"', at) - at);
}

TEST(DataFiles, FirstStartWritesThreeEmptyPacketsAtClose) {
    OpenStore s;
    EXPECT_TRUE(s->FalhasAbertura().empty());
    EXPECT_FALSE(std::filesystem::exists(s.dir / "Jobs.xml"));
    s->AbrirArquivosDados(false);
    EXPECT_EQ(ReadFileBytes(s.dir / "Files.xml"), kDecl + kFilesFields + "<ROWDATA></ROWDATA></DATAPACKET>");
    const std::string jobs = ReadFileBytes(s.dir / "Jobs.xml");
    EXPECT_NE(jobs.find("<FIELD attrname=\"Freq_TimeStep\" fieldtype=\"time\"/>"), std::string::npos);
    EXPECT_NE(jobs.find("<PARAMS DEFAULT_ORDER=\"3\" PRIMARY_KEY=\"4\" LCID=\"1046\"/></METADATA><ROWDATA></ROWDATA>"),
              std::string::npos);
    const std::string config = ReadFileBytes(s.dir / "Config.xml");
    EXPECT_NE(config.find("<FIELD attrname=\"emailTexto\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"),
              std::string::npos);
    EXPECT_NE(config.find("<FIELD attrname=\"smtpSenha\" fieldtype=\"string\" WIDTH=\"100\"/>"), std::string::npos);
    EXPECT_NE(config.find("<FIELD attrname=\"smtpPorta\" fieldtype=\"i4\"/></FIELDS>"), std::string::npos);
}

TEST(DataFiles, ExactShapeOfAWrittenRow) {
    OpenStore s;
    s.AddJob("Relatório \"mensal\"\r\n'x' & <y>\t€", platform::EncodeDateTime({2024, 5, 1, 0, 0, 0, 0}));
    s->AdicionarEntrada("C:\\Dados\\<a&b>", true, false, true);

    EXPECT_EQ(ReadFileBytes(s.dir / "Files.xml"),
              kDecl + kFilesFields +
                  "<ROWDATA><ROW IDTrabalho=\"1\" CaminhoArquivo=\"C:&#092;Dados&#092;&lt;a&amp;b&gt;\" "
                  "isPasta=\"TRUE\" SubPastas=\"FALSE\" Mascara=\"*.*\"/></ROWDATA></DATAPACKET>");
    const std::string jobs = ReadFileBytes(s.dir / "Jobs.xml");
    const std::string row = jobs.substr(jobs.find("<ROWDATA>"));
    EXPECT_EQ(row, "<ROWDATA><ROW Descricao=\"Relat\xf3rio &quot;mensal&quot;&#013;&#010;&apos;x&apos; &amp; "
                   "&lt;y&gt;&#009;\x80\" DataProxBak=\"20240501\" IDTrabalho=\"1\" Freq_Count=\"1\" "
                   "Freq_Unidade=\"Dia(s)\" Freq_TimeStep=\"01:00:00000\" Freq_TypeIndex=\"0\" "
                   "FileMaxCount=\"12\"/></ROWDATA></DATAPACKET>");
}

TEST(DataFiles, ValuesSurviveAWriteAndARead) {
    OpenStore s;
    const std::string descricao = "Aspas \" e & e ' < > \r\nlinha\ttab \\ Mês(es) ção €";
    const platform::TDateTime ultimo = platform::EncodeDateTime({2024, 3, 15, 14, 0, 5, 250});
    const platform::TDateTime meiaNoite = platform::EncodeDateTime({2024, 12, 31, 0, 0, 0, 0});
    const platform::TDateTime passo = platform::EncodeTime(23, 59, 59, 999);
    const std::string memo = "Relatório do backup\r\nPosto São João\n€";
    Table &jobs = s->Trabalhos();
    jobs.Insert();
    jobs.SetString("Descricao", descricao);
    jobs.SetString("ArquivoSaida", "C:\\Tarvo Backup\\a.zip");
    jobs.SetDateTime("DataUltimoBak", ultimo);
    jobs.SetDateTime("DataProxBak", meiaNoite);
    jobs.SetDateTime("Freq_TimeStep", passo);
    jobs.SetInteger("Freq_Count", -3);
    jobs.SetString("Freq_Unidade", "Mês(es)");
    jobs.SetBoolean("BurnDuplicate", true);
    jobs.SetBoolean("BeforeEvent_Aguard", false);
    jobs.Post();
    Table &config = s->Config();
    config.Edit();
    config.SetString("emailTexto", memo);
    config.Post();

    const std::string file = ReadFileBytes(s.dir / "Jobs.xml");
    EXPECT_EQ(RawAttribute(file, "DataUltimoBak"), "20240315T14:00:05250");
    EXPECT_EQ(RawAttribute(file, "DataProxBak"), "20241231");
    EXPECT_EQ(RawAttribute(file, "Freq_TimeStep"), "23:59:59999");
    EXPECT_EQ(RawAttribute(file, "ArquivoSaida"), "C:&#092;Tarvo Backup&#092;a.zip");
    EXPECT_EQ(RawAttribute(file, "Freq_Unidade"), "M\xeas(es)");
    EXPECT_EQ(RawAttribute(ReadFileBytes(s.dir / "Config.xml"), "emailTexto"),
              "UmVsYXTzcmlvIGRvIGJhY2t1cA0KUG9zdG8gU+NvIEpv428KgA==");

    s.Reopen();
    ASSERT_TRUE(s->FalhasAbertura().empty());
    s->Trabalhos().First();
    EXPECT_EQ(s->Trabalhos().AsString("Descricao"), descricao);
    EXPECT_EQ(s->Trabalhos().AsString("ArquivoSaida"), "C:\\Tarvo Backup\\a.zip");
    EXPECT_EQ(s->Trabalhos().AsDateTime("DataUltimoBak"), ultimo);
    EXPECT_EQ(s->Trabalhos().AsDateTime("DataProxBak"), meiaNoite);
    EXPECT_EQ(platform::ToMilliseconds(s->Trabalhos().AsDateTime("Freq_TimeStep")), platform::ToMilliseconds(passo));
    EXPECT_EQ(s->Trabalhos().AsInteger("Freq_Count"), -3);
    EXPECT_EQ(s->Trabalhos().AsString("Freq_Unidade"), "Mês(es)");
    EXPECT_TRUE(s->Trabalhos().AsBoolean("BurnDuplicate"));
    EXPECT_FALSE(s->Trabalhos().IsNull("BeforeEvent_Aguard"));
    EXPECT_TRUE(s->Trabalhos().IsNull("AfterEvent_Aguard"));
    EXPECT_EQ(s->Config().AsString("emailTexto"), memo);
}

TEST(DataFiles, SmallerFileWidthLowersTheEntryLimitAndLongStoredValuesStayWhole) {
    tarvo::testing::TempDir dir;
    {
        JobStore store(dir.path());
        store.AbrirArquivosDados(true);
        store.Config().Edit();
        store.Config().SetString("smtpHost", "h");
        store.Config().Post();
        store.Trabalhos().Insert();
        store.Trabalhos().Post();
    }
    std::string config = ReadFileBytes(dir / "Config.xml");
    config.replace(config.find(" smtpHost=\"h\""), 13, " ftpPorta=\"12345\"");
    WriteFileBytes(dir / "Config.xml", config);
    std::string jobs = ReadFileBytes(dir / "Jobs.xml");
    const std::string wide = "attrname=\"Freq_Unidade\" fieldtype=\"string\" WIDTH=\"20\"";
    jobs.replace(jobs.find(wide), wide.size(), "attrname=\"Freq_Unidade\" fieldtype=\"string\" WIDTH=\"6\"");
    WriteFileBytes(dir / "Jobs.xml", jobs);

    JobStore store(dir.path());
    store.AbrirArquivosDados(true);
    ASSERT_TRUE(store.FalhasAbertura().empty());
    EXPECT_EQ(store.Config().AsString("ftpPorta"), "12345");
    store.Trabalhos().Edit();
    store.Trabalhos().SetString("Freq_Unidade", "Semana(s)");
    EXPECT_EQ(store.Trabalhos().AsString("Freq_Unidade"), "Semana");
    store.Trabalhos().Cancel();
    // The file's width of 20 does not raise the entry limit of 3.
    store.Config().Edit();
    store.Config().SetString("ftpPorta", "2121");
    EXPECT_EQ(store.Config().AsString("ftpPorta"), "212");
    store.Config().Cancel();
}

struct BrokenFile {
    const char *name;
    std::function<std::string(std::string)> damage; // from a valid Jobs.xml
    std::string message;                            // prefix of the error
};

TEST(DataFiles, BrokenFileKeepsItsTableClosedAndIsNeverOverwritten) {
    const BrokenFile cases[] = {
        {"empty", [](std::string) { return std::string(); }, "Missing data provider or data packet"},
        {"text", [](std::string) { return std::string("isto n\xe3o \xe9 um pacote"); },
         "Missing data provider or data packet"},
        {"not xml", [](std::string) { return std::string("<DATAPACKET><METADATA>"); }, "Invalid XML data packet"},
        {"other xml", [](std::string) { return std::string("<?xml version=\"1.0\"?><lista/>"); },
         "Missing data provider or data packet"},
        {"cut in half", [](std::string f) { return f.substr(0, f.size() / 2); }, "Invalid XML data packet"},
        {"missing field",
         [](std::string f) {
             const std::string field = "<FIELD attrname=\"FileMaxCount\" fieldtype=\"i4\"/>";
             return f.replace(f.find(field), field.size(), "");
         },
         "Field 'FileMaxCount' not found"},
        {"type mismatch",
         [](std::string f) {
             const std::string field = "attrname=\"IDTrabalho\" fieldtype=\"i4\"";
             return f.replace(f.find(field), field.size(), "attrname=\"IDTrabalho\" fieldtype=\"string\" WIDTH=\"20\"");
         },
         "Type mismatch for field 'IDTrabalho', expecting: Integer actual: String"},
        {"memo type",
         [](std::string f) {
             const std::string field = "attrname=\"Descricao\" fieldtype=\"string\" WIDTH=\"255\"";
             return f.replace(f.find(field), field.size(),
                              "attrname=\"Descricao\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"");
         },
         "Type mismatch for field 'Descricao', expecting: String actual: Memo"},
        {"bad date",
         [](std::string f) {
             const std::string v = "DataProxBak=\"20240501\"";
             return f.replace(f.find(v), v.size(), "DataProxBak=\"2024-05-01\"");
         },
         "Invalid value '2024-05-01' for field 'DataProxBak'"},
    };

    std::string valid;
    {
        OpenStore s;
        s.AddJob("ok", Day(1));
        valid = ReadFileBytes(s.dir / "Jobs.xml");
    }
    for (const BrokenFile &c : cases) {
        SCOPED_TRACE(c.name);
        tarvo::testing::TempDir dir;
        const std::string broken = c.damage(valid);
        WriteFileBytes(dir / "Jobs.xml", broken);
        {
            JobStore store(dir.path());
            store.AbrirArquivosDados(true);
            ASSERT_EQ(store.FalhasAbertura().size(), 1u);
            EXPECT_EQ(store.FalhasAbertura()[0].mensagem.rfind(c.message, 0), 0u) << store.FalhasAbertura()[0].mensagem;
            EXPECT_EQ(store.FalhasAbertura()[0].arquivo, dir / "Jobs.xml");
            EXPECT_FALSE(store.Trabalhos().Active());
            EXPECT_TRUE(store.Trabalhos().IsEmpty());
            EXPECT_THROW(store.Trabalhos().Insert(), StoreError);
            EXPECT_TRUE(store.Config().Active());
            store.Config().Edit();
            store.Config().SetString("smtpHost", "ainda funciona");
            store.Config().Post();
            store.AbrirArquivosDados(false);
            store.AbrirArquivosDados(true); // a second start finds the same error
            EXPECT_EQ(store.FalhasAbertura().size(), 1u);
        }
        EXPECT_EQ(ReadFileBytes(dir / "Jobs.xml"), broken);
        EXPECT_TRUE(std::filesystem::exists(dir / "Config.xml"));
    }
}

TEST(DataFiles, PasswordsAreProtectedOnDiskAndPlainInMemory) {
    OpenStore s;
    Table &c = s->Config();
    c.Edit();
    c.SetString("smtpSenha", "s3nh@ \"secreta\"");
    c.SetString("ftpSenha", "ftp-senha");
    c.Post();
    const std::string file = ReadFileBytes(s.dir / "Config.xml");
    EXPECT_EQ(file.find("secreta"), std::string::npos);
    EXPECT_EQ(file.find("ftp-senha"), std::string::npos);
    EXPECT_TRUE(platform::IsProtectedSecret(RawAttribute(file, "smtpSenha")));
    EXPECT_TRUE(platform::IsProtectedSecret(RawAttribute(file, "ftpSenha")));
    EXPECT_EQ(c.AsString("smtpSenha"), "s3nh@ \"secreta\"");

    s.Reopen();
    EXPECT_EQ(s->Config().AsString("smtpSenha"), "s3nh@ \"secreta\"");
    EXPECT_EQ(s->Config().AsString("ftpSenha"), "ftp-senha");
}

TEST(DataFiles, AFileThatCannotBeWrittenRaisesAndTheChangeStaysInTheTable) {
    tarvo::testing::TempDir dir;
    const std::filesystem::path missing = dir / "nao-existe";
    JobStore store(missing);
    store.AbrirArquivosDados(true);
    store.Trabalhos().Insert();
    try {
        store.Trabalhos().Post();
        ADD_FAILURE() << "no error";
    } catch (const StoreError &e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Cannot create file \"" + (missing / "Jobs.xml").string() + "\". ", 0), 0u) << text;
    }
    EXPECT_EQ(store.Trabalhos().State(), TableState::Browse);
    EXPECT_EQ(store.Trabalhos().RecordCount(), 1);
    EXPECT_THROW(store.AbrirArquivosDados(false), StoreError);
    EXPECT_FALSE(store.Trabalhos().Active());
    EXPECT_FALSE(store.Arquivos().Active());
}

} // namespace
} // namespace tarvo::store::testing
