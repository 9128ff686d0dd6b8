// Reading ConfigKelt.ini as Windows does: names without regard to case, values from Windows-1252, no inline
// comments, enclosing quotes removed, the first occurrence winning.
#include "wizard/ConfigKelt.h"
#include "wizard/PastaBackup.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>

using namespace tarvo;

namespace {

// One reading case: a name for the failure messages, the raw bytes written to the file, and the
// four fields expected back, where an empty string means the field must come out empty.
struct Caso {
    const char *nome;
    std::string conteudo;
    run::TOrdaneParams esperado;
};

TEST(ConfigKelt, ReadsTheDatabaseSectionAsWindowsDoes) {
    // A value of 3000 characters checks that a long line is read whole and that the line after it
    // is still parsed.
    const std::string longo(3000, 'x');
    // Expected strings are written in UTF-8, so the reader must convert the Windows-1252 bytes: in
    // "Windows-1252 values" E1 must become "á" and 80 must become "€". In "case of names",
    // SERVER_NAME under [Geral] is ignored, and the blanks around "servidor" are dropped.
    const std::vector<Caso> casos{
        {"plain",
         "[DATABASE]\r\nSERVER_NAME=localhost\r\nUSER_NAME=postgres\r\nDATABASE_NAME=ordane\r\nPASSWORD=abc\r\n",
         {"localhost", "postgres", "ordane", "abc"}},
        {"case of names",
         "[Geral]\nSERVER_NAME=outro\n[database]\nserver_name = servidor \nUser_Name=u\ndatabase_name=b\npassword=p\n",
         {"servidor", "u", "b", "p"}},
        {"Windows-1252 values", "[DATABASE]\nUSER_NAME=usu\xE1rio\nPASSWORD=p\xE9\x80\n", {"", "usuário", "", "pé€"}},
        {"semicolon and blanks inside", "[DATABASE]\nPASSWORD=a;b c ; d\n", {"", "", "", "a;b c ; d"}},
        {"enclosing quotes",
         "[DATABASE]\nPASSWORD=\"com espa\xE7o \"\nDATABASE_NAME='b'\n",
         {"", "", "b", "com espaço "}},
        {"first occurrence wins", "[DATABASE]\nPASSWORD=um\n[DATABASE]\nPASSWORD=dois\n", {"", "", "", "um"}},
        {"comment lines and junk",
         "; comentário\n[DATABASE]\nlixo\n;PASSWORD=nao\nPASSWORD=sim\n",
         {"", "", "", "sim"}},
        {"no section", "SERVER_NAME=localhost\n", {"", "", "", ""}},
        {"long line", "[DATABASE]\nPASSWORD=" + longo + "\nUSER_NAME=u\n", {"", "u", "", longo}},
        {"UTF-8 mark at the start", "\xEF\xBB\xBF[DATABASE]\nSERVER_NAME=s\n", {"s", "", "", ""}},
    };
    tarvo::testing::TempDir dir;
    for (const Caso &caso : casos) {
        const auto arquivo = dir.path() / "ConfigKelt.ini";
        // The temporary stream is flushed and closed at the end of this statement, before the
        // read. Binary mode keeps the CRLF and high bytes as given, and trunc removes what the
        // previous case wrote.
        std::ofstream(arquivo, std::ios::binary | std::ios::trunc) << caso.conteudo;
        const run::TOrdaneParams lido = wizard::LerConfigKelt(arquivo);
        EXPECT_EQ(lido.Servidor, caso.esperado.Servidor) << caso.nome;
        EXPECT_EQ(lido.Usuario, caso.esperado.Usuario) << caso.nome;
        EXPECT_EQ(lido.Banco, caso.esperado.Banco) << caso.nome;
        EXPECT_EQ(lido.Senha, caso.esperado.Senha) << caso.nome;
    }
    // A missing file is not an error: all four fields come back empty.
    const run::TOrdaneParams nada = wizard::LerConfigKelt(dir.path() / "nao-existe.ini");
    EXPECT_TRUE(nada.Servidor.empty() && nada.Usuario.empty() && nada.Banco.empty() && nada.Senha.empty());
}

TEST(ConfigKelt, TheServerNameNamesTheArchiveNeverAFolder) {
    // Each name carries a slash or "..", and none of them may lead the archive out of the backup
    // folder.
    for (const std::string servidor : {"../../etc/x", "/tmp/fora", "a/b"}) {
        const std::filesystem::path nome = wizard::NomeArquivoSaida(wizard::Produto::Ordane, servidor);
        EXPECT_EQ(nome.parent_path(), wizard::PastaBackupPosto()) << servidor;
        EXPECT_EQ(nome.filename().string().find('/'), std::string::npos);
    }
    // Worked case: "../x" has its slash turned into '_', while ".." stays as plain text, which
    // gives "backup-.._x-ordane.zip".
    EXPECT_EQ(std::filesystem::path(wizard::NomeArquivoSaida(wizard::Produto::Ordane, "../x")).filename(),
              "backup-.._x-ordane.zip");
}

// Whatever stands under the name is read only when it is a small regular file: a FIFO nobody writes to would hold
// the wizard forever, a device or a huge file would be read without end.
TEST(ConfigKelt, OnlyASmallRegularFileIsRead) {
    tarvo::testing::TempDir dir;
    const std::string conteudo = "[DATABASE]\nSERVER_NAME=s\nDATABASE_NAME=b\n";
    // Here `nome` also names the subfolder that holds each case's file, so a FIFO, a link and a
    // folder never meet under one path.
    struct Caso {
        const char *nome;
        std::function<void(const std::filesystem::path &)> criar;
        bool lido;
    } casos[] = {
        {"arquivo comum", [&](auto &p) { tarvo::testing::WriteFileBytes(p, conteudo); }, true},
        {"no limite",
         [&](auto &p) {
             // The ';' padding follows the last line's newline, so it forms one comment line, and
             // the file is exactly kMaxConfigKelt bytes; the next case is one limit's worth over
             // it.
             tarvo::testing::WriteFileBytes(p, conteudo + std::string(wizard::kMaxConfigKelt - conteudo.size(), ';'));
         },
         true},
        {"grande demais",
         [&](auto &p) { tarvo::testing::WriteFileBytes(p, conteudo + std::string(wizard::kMaxConfigKelt, ';')); },
         false},
        {"FIFO", [](auto &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"dispositivo", [](auto &p) { std::filesystem::create_symlink("/dev/zero", p); }, false},
        {"pasta", [](auto &p) { std::filesystem::create_directory(p); }, false},
    };
    // The "dispositivo" case places a symlink to /dev/zero under the name, and it must be refused
    // like the FIFO and the folder.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const std::filesystem::path arquivo = dir / c.nome / "ConfigKelt.ini";
        std::filesystem::create_directories(arquivo.parent_path());
        c.criar(arquivo);
        // The usability check and the reader must agree: whatever the check refuses, the reader
        // leaves unread.
        EXPECT_EQ(wizard::ConfigKeltUtilizavel(arquivo), c.lido);
        const run::TOrdaneParams lido = wizard::LerConfigKelt(arquivo);
        // A file that is refused yields empty fields, not an error.
        EXPECT_EQ(lido.Servidor, c.lido ? "s" : "");
        EXPECT_EQ(lido.Banco, c.lido ? "b" : "");
    }
}

} // namespace
