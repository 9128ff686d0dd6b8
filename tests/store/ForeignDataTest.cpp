// Data files written by someone else: another version of the program (fields we do not know), another tool
// (a UTF-8 declaration), a hand edit (a repeated job identifier). Nothing they hold is lost at our next write,
// and what we cannot use is reported at load, by file and identifier.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tarvo::store::testing {
namespace {

using tarvo::testing::ReadFileBytes;
using tarvo::testing::WriteFileBytes;

void Replace(std::string &text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
}

// A store with one job (IDTrabalho 1) and its folder entry "/a", closed: its files are on disk.
struct WrittenStore : OpenStore {
    WrittenStore() {
        AddJob("x", Day(1));
        store->AdicionarEntrada("/a", true, false, false);
        store->AbrirArquivosDados(false);
    }
    std::filesystem::path Files() const { return dir / "Files.xml"; }
};

TEST(ForeignData, FieldsWeDoNotUseKeepTheirPlaceAndValues) {
    WrittenStore s;
    std::string files = ReadFileBytes(s.Files());
    Replace(files, "<FIELD attrname=\"isPasta\"",
            "<FIELD attrname=\"Prioridade\" fieldtype=\"i4\"/><FIELD attrname=\"Nota\" fieldtype=\"string\" "
            "WIDTH=\"40\"/><FIELD attrname=\"isPasta\"");
    Replace(files, "isPasta=\"TRUE\"", "Prioridade=\"7\" Nota=\"de outra vers&#227;o &amp; mais\" isPasta=\"TRUE\"");
    WriteFileBytes(s.Files(), files);

    s.Reopen();
    ASSERT_TRUE(s->FalhasAbertura().empty());
    s->AdicionarEntrada("/b", false, false, false); // a change: the file is written again
    s->AbrirArquivosDados(false);

    const std::string written = ReadFileBytes(s.Files());
    EXPECT_NE(written.find("<FIELD attrname=\"CaminhoArquivo\" fieldtype=\"string\" WIDTH=\"255\"/><FIELD "
                           "attrname=\"Prioridade\" fieldtype=\"i4\"/><FIELD attrname=\"Nota\" fieldtype=\"string\" "
                           "WIDTH=\"40\"/><FIELD attrname=\"isPasta\""),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("CaminhoArquivo=\"/a\" Prioridade=\"7\" Nota=\"de outra vers\xE3o &amp; mais\" "
                           "isPasta=\"TRUE\""),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("CaminhoArquivo=\"/b\" isPasta=\"FALSE\""), std::string::npos) << written;

    s.Reopen(); // and it reads back
    EXPECT_TRUE(s->FalhasAbertura().empty());
    EXPECT_EQ(s->Arquivos().RecordCount(), 2);
}

TEST(ForeignData, AFileDeclaredUtf8IsReadAsUtf8AndWrittenWithoutLoss) {
    WrittenStore s;
    const std::string caminho = "/Relatórios/€ 1/日本 🙂";
    std::string files = ReadFileBytes(s.Files());
    Replace(files, "<?xml version=\"1.0\" standalone=\"yes\"?>",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    Replace(files, "CaminhoArquivo=\"/a\"", "CaminhoArquivo=\"" + caminho + "\"");
    WriteFileBytes(s.Files(), files);

    s.Reopen();
    ASSERT_TRUE(s->FalhasAbertura().empty());
    s->Arquivos().First();
    EXPECT_EQ(s->Arquivos().AsString("CaminhoArquivo"), caminho);

    s->AdicionarEntrada("/b", false, false, false);
    s->AbrirArquivosDados(false);
    const std::string written = ReadFileBytes(s.Files());
    EXPECT_EQ(written.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>", 0), 0u); // our own form again
    EXPECT_NE(written.find("CaminhoArquivo=\"/Relat\xF3rios/\x80 1/&#26085;&#26412; &#128578;\""), std::string::npos)
        << written;

    s.Reopen();
    s->Arquivos().First();
    EXPECT_EQ(s->Arquivos().AsString("CaminhoArquivo"), caminho);
}

TEST(ForeignData, ARepeatedJobIdentifierIsReportedAtLoadWithFileAndIdentifier) {
    OpenStore s;
    s.AddJob("um", Day(1));
    s.AddJob("dois", Day(2));
    s->AbrirArquivosDados(false);
    std::string jobs = ReadFileBytes(s.dir / "Jobs.xml");
    Replace(jobs, "IDTrabalho=\"2\"", "IDTrabalho=\"1\"");
    WriteFileBytes(s.dir / "Jobs.xml", jobs);

    s.Reopen();
    ASSERT_EQ(s->FalhasAbertura().size(), 1u);
    const auto &falha = s->FalhasAbertura()[0];
    EXPECT_EQ(falha.arquivo, s.dir / "Jobs.xml");
    EXPECT_NE(falha.mensagem.find("Jobs.xml"), std::string::npos) << falha.mensagem;
    EXPECT_NE(falha.mensagem.find("IDTrabalho 1"), std::string::npos) << falha.mensagem;
    s->AbrirArquivosDados(false);
    EXPECT_EQ(ReadFileBytes(s.dir / "Jobs.xml"), jobs); // left as it is for the user to mend
}

} // namespace
} // namespace tarvo::store::testing
