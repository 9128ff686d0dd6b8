// Senhas.xml: the database password kept with a job, protected in the file, gone with its job, and told
// apart when it was protected with a key this user does not have.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace tarvo::store;
using namespace tarvo::store::testing;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using Estado = SenhaGuardada::Estado;

namespace {

TEST(SenhasBanco, KeptProtectedReplacedAndRemovedWithItsJob) {
    OpenStore s;
    s.AddJob("um", Day(1));
    s.AddJob("dois", Day(2));
    s->GuardarSenhaBanco(1, "velha");
    s->GuardarSenhaBanco(1, "s3nh@ & <x>");
    s->GuardarSenhaBanco(2, "outra");
    EXPECT_EQ(s->SenhaBanco(3).estado, Estado::Nenhuma);

    const std::string xml = ReadFileBytes(s.dir / "Senhas.xml"); // written at once, like the other files
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                        "<FIELD attrname=\"IDTrabalho\" fieldtype=\"i4\"/>"
                        "<FIELD attrname=\"SenhaBanco\" fieldtype=\"string\" WIDTH=\"255\"/></FIELDS>",
                        0),
              0u)
        << xml;
    EXPECT_EQ(xml.find("s3nh@"), std::string::npos);
    EXPECT_EQ(xml.find("velha"), std::string::npos);
    for (const auto &e : fs::directory_iterator(s.dir.path()))
        EXPECT_TRUE(e.path().extension() == ".xml" || e.path().filename() == kTravaDados)
            << e.path(); // no temporary file left behind

    s.Reopen();
    EXPECT_EQ(s->SenhaBanco(1).estado, Estado::Aberta);
    EXPECT_EQ(s->SenhaBanco(1).senha, "s3nh@ & <x>");
    EXPECT_EQ(s->SenhaBanco(2).senha, "outra");

    // Deleting job 2 (the largest identifier) takes its password; the next new job receives id 2 again and
    // must not inherit it.
    Table &t = s->Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    t.Delete();
    EXPECT_EQ(s->SenhaBanco(2).estado, Estado::Nenhuma);
    s.AddJob("novo", Day(3));
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    s.Reopen();
    EXPECT_EQ(s->SenhaBanco(2).estado, Estado::Nenhuma);
    EXPECT_EQ(s->SenhaBanco(1).senha, "s3nh@ & <x>");
    s->GuardarSenhaBanco(1, "");
    EXPECT_EQ(s->SenhaBanco(1).estado, Estado::Nenhuma);
    EXPECT_EQ(ReadFileBytes(s.dir / "Senhas.xml").find("<ROW "), std::string::npos);
}

TEST(SenhasBanco, APasswordProtectedWithAnotherUsersKeyReadsAsUnreadableAndIsKeptAsStored) {
    OpenStore s;
    s.AddJob("ordane", Day(1));
    s->GuardarSenhaBanco(1, "segredo");
    s.store.reset();
    const std::string antes = ReadFileBytes(s.dir / "Senhas.xml");

    const std::string original = std::getenv("XDG_CONFIG_HOME");
    {
        TempDir outroUsuario;
        setenv("XDG_CONFIG_HOME", outroUsuario.path().c_str(), 1);
        s.Reopen();
        const SenhaGuardada senha = s->SenhaBanco(1);
        EXPECT_EQ(senha.estado, Estado::Ilegivel);
        EXPECT_EQ(senha.senha, "");
        s.AddJob("outro", Day(2)); // a post of the jobs rewrites nothing of the kept password
        s.store.reset();
        setenv("XDG_CONFIG_HOME", original.c_str(), 1);
    }
    EXPECT_EQ(ReadFileBytes(s.dir / "Senhas.xml"), antes);
    s.Reopen();
    EXPECT_EQ(s->SenhaBanco(1).senha, "segredo");
}

} // namespace
