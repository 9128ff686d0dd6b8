// Backup points: the archives retention counts as the job's, grouped by the run that wrote them; an archive no
// run names is a point of its own; other jobs' archives and files that merely end with the name are not points.
#include "restore/PontosBackup.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

TEST(PontosBackup, RunsAreOnePointEachAndOtherArchivesTheirOwn) {
    TempDir dir;
    const fs::path d = dir / "destino";
    fs::create_directories(d / "antigos");
    auto criar = [&](const fs::path &p) {
        WriteFileBytes(p, "x");
        return p.string();
    };
    const std::string velho = criar(d / "antigos/20230101120000_dados.zip");
    const std::string r1a = criar(d / "20240315143005_dados.zip"), r1b = criar(d / "20240315143009_dados.zip");
    const std::string solto = criar(d / "20240316080000_dados.zip");
    const std::string r2 = criar(d / "20240317080000_dados.zip");
    criar(d / "dados.zip");
    criar(d / "20240318080000_copia_dados.zip.bak");
    criar(d / "copia_dados.zip");

    std::vector<run::ExecucaoRegistrada> execucoes{
        {1, {r1a, r1b}},
        {2, {solto}},                                         // another job's run
        {1, {r2, (d / "20240317080001_dados.zip").string()}}, // one of its archives is gone
        {1, {(d / "20240319080000_dados.zip").string()}},     // all gone
    };
    const auto pontos = restore::ListarPontos((d / "dados.zip").string(), 1, execucoes);
    ASSERT_EQ(pontos.size(), 4u);
    EXPECT_EQ(pontos[0].carimbo, "20230101120000");
    EXPECT_EQ(pontos[0].arquivos, (std::vector<std::string>{velho}));
    EXPECT_EQ(pontos[1].carimbo, "20240315143005");
    EXPECT_EQ(pontos[1].arquivos, (std::vector<std::string>{r1a, r1b}));
    EXPECT_EQ(pontos[2].carimbo, "20240316080000");
    EXPECT_EQ(pontos[2].arquivos, (std::vector<std::string>{solto}));
    EXPECT_EQ(pontos[3].arquivos, (std::vector<std::string>{r2}));
}

} // namespace
