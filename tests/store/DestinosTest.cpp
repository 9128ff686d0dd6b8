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

namespace {

struct CasoGravacao {
    const char *campo;
    const char *valor;
    bool aceito;
};

// A target whose address values would send the copies elsewhere than the log says, or carry a password in the
// endpoint, is never stored: the post fails, the row stays in edit with what was typed, the file keeps the old
// values. Slashes at either end of the prefix, dots inside a name, and an empty value (while the row is being
// filled in) are fine.
TEST(Destinos, ValoresQueMudariamOCaminhoNaoSaoGravados) {
    const CasoGravacao casos[] = {
        {"Prefixo", "posto/../outro", false},
        {"Prefixo", "..", false},
        {"Prefixo", "./posto", false},
        {"Prefixo", "posto//7", false},
        {"Prefixo", "posto/\n7", false},
        {"Prefixo", "/posto/7/", true},
        {"Prefixo", "posto.v2/..7", true},
        {"Prefixo", "", true},
        {"Bucket", "..", false},
        {"Bucket", ".", false},
        {"Bucket", "copias/x", false},
        {"Bucket", "copias.posto", true},
        {"Endpoint", "https://tarvo:s3nha@s3.posto.com.br", false},
        {"Endpoint", "https://s3.posto.com.br/gw/../x", false},
        {"Endpoint", "https://s3.posto.com.br/?x=1", false},
        {"Endpoint", "https://s3.posto.com.br/gw/", true},
    };
    for (const CasoGravacao &caso : casos) {
        OpenStore s;
        Table &t = s->Destinos();
        AddTarget(t, 1, "copias", "k");
        const std::string antes = ReadFileBytes(s.dir / "Destinos.xml");
        t.Edit();
        t.SetString(caso.campo, caso.valor);
        if (caso.aceito) {
            EXPECT_NO_THROW(t.Post()) << caso.campo << " " << caso.valor;
            EXPECT_EQ(t.AsString(caso.campo), caso.valor);
            continue;
        }
        try {
            t.Post();
            ADD_FAILURE() << caso.campo << " \"" << caso.valor << "\" was stored";
        } catch (const StoreError &e) {
            const std::string texto = e.what();
            EXPECT_EQ(texto.rfind("Destino S3 não gravado: ", 0), 0u) << texto;
            EXPECT_EQ(texto.find("s3nha"), std::string::npos) << texto;
        }
        EXPECT_EQ(t.State(), TableState::Edit) << caso.campo << " " << caso.valor;
        EXPECT_EQ(t.AsString(caso.campo), caso.valor);
        EXPECT_EQ(ReadFileBytes(s.dir / "Destinos.xml"), antes);
        t.Cancel();
    }
}

} // namespace
