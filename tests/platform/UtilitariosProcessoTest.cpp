// Ending processes by name and copying a file: the utilities the run and the updater share.
#include "platform/UtilitariosProcesso.h"
#include "platform/CopiarArquivo.h"
#include "platform/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(UtilitariosProcesso, FinalizarProcessoEndsEveryMatchByName) {
    TempDir dir;
    auto exe = dir / "tarvo_dorme_teste";
    fs::copy_file("/bin/sleep", exe);
    fs::permissions(exe, fs::perms::owner_all);
    auto p1 = platform::Process::Start({exe, {"30"}, {}, {}});
    auto p2 = platform::Process::Start({exe, {"30"}, {}, {}});
    ASSERT_TRUE(p1 && p2);
    EXPECT_TRUE(platform::FinalizarProcesso("TARVO_DORME_TESTE"));
    EXPECT_TRUE(p1->WaitFor(std::chrono::seconds(5)));
    EXPECT_TRUE(p2->WaitFor(std::chrono::seconds(5)));
    EXPECT_FALSE(platform::FinalizarProcesso("tarvo_dorme_teste"));
    auto p3 = platform::Process::Start({exe, {"30"}, {}, {}});
    ASSERT_TRUE(p3);
    EXPECT_TRUE(platform::FinalizarProcesso(exe.string())); // the whole path also matches
    EXPECT_TRUE(p3->WaitFor(std::chrono::seconds(5)));
}

TEST(UtilitariosProcesso, CopiarArquivoReplacesTheContent) {
    TempDir dir;
    std::string conteudo(200000, 'a');
    conteudo[12345] = '\0';
    WriteFileBytes(dir / "origem", conteudo);
    WriteFileBytes(dir / "destino", std::string(300000, 'b'));
    platform::CopiarArquivo((dir / "origem").string(), (dir / "destino").string());
    EXPECT_EQ(ReadFileBytes(dir / "destino"), conteudo);
    WriteFileBytes(dir / "vazio", "");
    platform::CopiarArquivo((dir / "vazio").string(), (dir / "destino").string());
    EXPECT_EQ(ReadFileBytes(dir / "destino"), "");
    EXPECT_THROW(platform::CopiarArquivo((dir / "nao").string(), (dir / "d2").string()), std::runtime_error);
}

} // namespace
