// Destinos.xml: the off-site targets, in the packet format of the other data files, written at once (or once at
// the end of a batch), the secret key protected in the file, and a hand-written plain key protected at once.
#include "StoreTestSupport.h"
#include "platform/SecretBox.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace tarvo::store;
using namespace tarvo::store::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::WriteFileBytes;
using Resultado = JobStore::ProtecaoSenhas::Resultado;

namespace {

void AddTarget(Table &t, int32_t id, const std::string &bucket, const std::string &secret) {
    t.Insert();
    t.SetInteger("IDDestino", id);
    t.SetString("Tipo", "S3");
    t.SetString("Endpoint", "https://s3.posto.com.br:7480");
    t.SetString("Bucket", bucket);
    t.SetString("Prefixo", "loja 7/backups");
    t.SetString("ChaveAcesso", "AKIA0001");
    t.SetString("ChaveSecreta", secret);
    t.SetBoolean("Ativo", true);
    t.Post();
}

TEST(Destinos, WrittenAtOnceWithTheSecretProtectedAndReadBackPlain) {
    OpenStore s;
    EXPECT_FALSE(fs::exists(s.dir / "Destinos.xml")); // no file: no target
    s.Reopen();                                       // and closing does not make one
    EXPECT_FALSE(fs::exists(s.dir / "Destinos.xml"));
    EXPECT_EQ(s->Destinos().RecordCount(), 0);
    AddTarget(s->Destinos(), 1, "copias", "s3cr&t<\"/+x");

    const std::string xml = ReadFileBytes(s.dir / "Destinos.xml");
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                        "<FIELD attrname=\"IDDestino\" fieldtype=\"i4\"/>"
                        "<FIELD attrname=\"Tipo\" fieldtype=\"string\" WIDTH=\"10\"/>"
                        "<FIELD attrname=\"Endpoint\" fieldtype=\"string\" WIDTH=\"255\"/>"
                        "<FIELD attrname=\"Regiao\" fieldtype=\"string\" WIDTH=\"50\"/>"
                        "<FIELD attrname=\"Bucket\" fieldtype=\"string\" WIDTH=\"63\"/>"
                        "<FIELD attrname=\"Prefixo\" fieldtype=\"string\" WIDTH=\"255\"/>"
                        "<FIELD attrname=\"ChaveAcesso\" fieldtype=\"string\" WIDTH=\"128\"/>"
                        "<FIELD attrname=\"ChaveSecreta\" fieldtype=\"string\" WIDTH=\"255\"/>"
                        "<FIELD attrname=\"Ativo\" fieldtype=\"boolean\"/></FIELDS>",
                        0),
              0u)
        << xml;
    EXPECT_EQ(xml.find("s3cr"), std::string::npos);
    EXPECT_EQ(fs::status(s.dir / "Destinos.xml").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    // A batch writes nothing until it ends, then the file once.
    {
        JobStore::Lote lote(*s);
        AddTarget(s->Destinos(), 2, "outro", "k2");
        EXPECT_EQ(ReadFileBytes(s.dir / "Destinos.xml"), xml);
    }
    EXPECT_NE(ReadFileBytes(s.dir / "Destinos.xml"), xml);

    s.Reopen();
    Table &t = s->Destinos();
    ASSERT_TRUE(t.Locate("IDDestino", 1));
    EXPECT_EQ(t.AsString("ChaveSecreta"), "s3cr&t<\"/+x");
    EXPECT_EQ(t.AsString("Prefixo"), "loja 7/backups");
    EXPECT_TRUE(t.AsBoolean("Ativo"));
    ASSERT_TRUE(t.Locate("IDDestino", 2));
    EXPECT_EQ(t.AsString("ChaveSecreta"), "k2");
    EXPECT_EQ(s->ProtegerChavesDestinosEmClaro().resultado, Resultado::NadaAFazer);

    // A new row (the settings page's first edit) numbers itself and is an S3 target.
    t.Insert();
    EXPECT_EQ(t.AsInteger("IDDestino"), 3);
    EXPECT_EQ(t.AsString("Tipo"), "S3");
    t.Post();
}

TEST(Destinos, APlainSecretOfAHandWrittenFileIsProtectedAtOnce) {
    OpenStore s;
    AddTarget(s->Destinos(), 1, "copias", "x");
    s.store.reset();
    std::string xml = ReadFileBytes(s.dir / "Destinos.xml");
    xml = std::regex_replace(xml, std::regex(" ChaveSecreta=\"[^\"]*\""), " ChaveSecreta=\"segredo-em-claro\"");
    WriteFileBytes(s.dir / "Destinos.xml", xml);

    s.Reopen();
    EXPECT_EQ(s->Destinos().AsString("ChaveSecreta"), "segredo-em-claro");
    const auto protecao = s->ProtegerChavesDestinosEmClaro();
    EXPECT_EQ(protecao.resultado, Resultado::Protegidas);
    EXPECT_NE(protecao.Texto().find("Destinos.xml"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(s.dir / "Destinos.xml").find("segredo-em-claro"), std::string::npos);
    EXPECT_EQ(s->ProtegerChavesDestinosEmClaro().resultado, Resultado::NadaAFazer); // once is enough
    s.Reopen();
    EXPECT_EQ(s->Destinos().AsString("ChaveSecreta"), "segredo-em-claro");
}

} // namespace
