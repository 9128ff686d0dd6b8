// Config.xml of an older installation holds smtpSenha and ftpSenha in the clear: the store protects them at
// once when asked (the window's start, a run), when the running user owns the file; and a new Config.xml is
// readable by its owner alone whatever the umask.
#include "StoreTestSupport.h"
#include "platform/SecretBox.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::store::testing {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::WriteFileBytes;
using Resultado = JobStore::ProtecaoSenhas::Resultado;

std::string Attribute(const std::string &file, const std::string &name) {
    std::smatch m;
    if (!std::regex_search(file, m, std::regex(" " + name + "=\"([^\"]*)\"")))
        return "<none>";
    return m[1].str();
}

// An older installation's Config.xml: both passwords plain.
void WritePlainConfig(const fs::path &folder) {
    {
        JobStore store(folder);
        store.AbrirArquivosDados(true);
        Table &c = store.Config();
        c.Insert();
        c.SetString("smtpSenha", "x");
        c.SetString("ftpSenha", "y");
        c.SetString("smtpUsuario", "operador");
        c.Post();
        store.AbrirArquivosDados(false);
    }
    std::string xml = ReadFileBytes(folder / "Config.xml");
    xml = std::regex_replace(xml, std::regex(" smtpSenha=\"[^\"]*\""), " smtpSenha=\"s3nh@ &amp; mais\"");
    xml = std::regex_replace(xml, std::regex(" ftpSenha=\"[^\"]*\""), " ftpSenha=\"ftp-segredo\"");
    WriteFileBytes(folder / "Config.xml", xml);
}

TEST(PlainPasswords, AreProtectedAtOnceAndStillReadTheSame) {
    OpenStore s;
    s.store.reset();
    WritePlainConfig(s.dir.path());
    const auto modoAntes = fs::status(s.dir / "Config.xml").permissions();
    s.Reopen();
    const auto protecao = s->ProtegerSenhasEmClaro();
    EXPECT_EQ(protecao.resultado, Resultado::Protegidas);
    EXPECT_EQ(protecao.Texto().find("s3nh@"), std::string::npos);
    const std::string file = ReadFileBytes(s.dir / "Config.xml");
    EXPECT_EQ(file.find("s3nh@"), std::string::npos);
    EXPECT_EQ(file.find("ftp-segredo"), std::string::npos);
    EXPECT_TRUE(platform::IsProtectedSecret(Attribute(file, "smtpSenha")));
    EXPECT_TRUE(platform::IsProtectedSecret(Attribute(file, "ftpSenha")));
    EXPECT_EQ(Attribute(file, "smtpUsuario"), "operador");
    EXPECT_EQ(fs::status(s.dir / "Config.xml").permissions(), modoAntes); // a replaced file keeps its mode

    // Plain in memory, the same after reading back; nothing more to do at the next start.
    EXPECT_EQ(s->Config().AsString("smtpSenha"), "s3nh@ & mais");
    s.Reopen();
    EXPECT_EQ(s->Config().AsString("smtpSenha"), "s3nh@ & mais");
    EXPECT_EQ(s->Config().AsString("ftpSenha"), "ftp-segredo");
    EXPECT_EQ(s->ProtegerSenhasEmClaro().resultado, Resultado::NadaAFazer);
    EXPECT_EQ(s->ProtegerSenhasEmClaro().Texto(), "");
}

TEST(PlainPasswords, AFileOfAnotherUserIsLeftAndTheReasonGiven) {
    ASSERT_EQ(::geteuid(), 0u) << "giving the file to another user needs root (./test.sh runs as root)";
    OpenStore s;
    s.store.reset();
    WritePlainConfig(s.dir.path());
    ASSERT_EQ(::chown((s.dir / "Config.xml").c_str(), 65534, 65534), 0);
    const std::string antes = ReadFileBytes(s.dir / "Config.xml");
    s.Reopen();
    const auto protecao = s->ProtegerSenhasEmClaro();
    EXPECT_EQ(protecao.resultado, Resultado::NaoProtegidas);
    EXPECT_EQ(protecao.Texto(),
              "As senhas de e-mail e FTP continuam sem proteção em Config.xml: o arquivo pertence a outro usuário.");
    EXPECT_EQ(ReadFileBytes(s.dir / "Config.xml"), antes);
    EXPECT_EQ(s->Config().AsString("ftpSenha"), "ftp-segredo"); // the program goes on with them
}

TEST(PlainPasswords, NewFilesHoldingSecretsAreTheOwnersAloneWhateverTheUmask) {
    const mode_t old = ::umask(0);
    OpenStore s;
    s->AbrirArquivosDados(false); // a first start writes the three files
    ::umask(old);
    for (const char *secreto : {"Config.xml", "Senhas.xml"})
        EXPECT_EQ(fs::status(s.dir / secreto).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << secreto;
    EXPECT_EQ(fs::status(s.dir / "Jobs.xml").permissions() & fs::perms::all,
              fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
}

} // namespace
} // namespace tarvo::store::testing
