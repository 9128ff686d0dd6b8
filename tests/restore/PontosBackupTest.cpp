// Backup points: the archives retention counts as the job's, grouped by the run that wrote them; an archive no
// run names is a point of its own; other jobs' archives and files that merely end with the name are not points.
// Copies on off-site targets are grouped the same way, per run and target, and left to the local file where it
// is still here.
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

TEST(PontosBackup, CopiesOfOneRunOnOneTargetAreOnePoint) {
    const std::string pasta = "/backups/";
    std::vector<run::ExecucaoRegistrada> execucoes{
        {1, {pasta + "20240315143005_dados.zip", pasta + "sub/20240315143009_dados.zip"}},
        {2, {pasta + "20240316080000_dados.zip"}}, // another job's run
        {1, {pasta + "20240317080000_dados.zip", pasta + "20240317080002_dados.zip"}},
    };
    // The newest run still has one archive here: its copy of that one is left to the local file, and the copy of
    // its other archive completes its point.
    std::vector<restore::PontoBackup> pontos{{"20240317080002", {pasta + "20240317080002_dados.zip"}, ""}};
    auto copia = [](size_t destino, const std::string &arquivo) {
        const std::string onde = destino == 0 ? "S3 a" : "S3 b";
        return restore::CopiaRemota{"s3://" + onde + "/" + arquivo, arquivo, destino, onde};
    };
    const std::vector<restore::CopiaRemota> copias{
        copia(0, "20240315143009_dados.zip"), copia(0, "20240315143005_dados.zip"),
        copia(1, "20240315143005_dados.zip"), // the same run on another target: a point of its own
        copia(0, "20240316080000_dados.zip"), // the record names it for another job: no run of this one
        copia(0, "20200101000000_dados.zip"), copia(0, "20200101000001_dados.zip"), // no run: one point each
        copia(0, "20240317080000_dados.zip"), copia(0, "20240317080002_dados.zip"),
    };
    restore::JuntarCopias(pontos, copias, 1, execucoes);

    struct Esperado {
        std::string carimbo, onde;
        std::vector<std::string> arquivos;
    };
    const std::vector<Esperado> esperados{
        {"20200101000000", "S3 a", {"s3://S3 a/20200101000000_dados.zip"}},
        {"20200101000001", "S3 a", {"s3://S3 a/20200101000001_dados.zip"}},
        {"20240315143005", "S3 a", {"s3://S3 a/20240315143005_dados.zip", "s3://S3 a/20240315143009_dados.zip"}},
        {"20240315143005", "S3 b", {"s3://S3 b/20240315143005_dados.zip"}},
        {"20240316080000", "S3 a", {"s3://S3 a/20240316080000_dados.zip"}},
        {"20240317080000", "local + S3 a", {"s3://S3 a/20240317080000_dados.zip", pasta + "20240317080002_dados.zip"}},
    };
    ASSERT_EQ(pontos.size(), esperados.size());
    for (size_t i = 0; i < esperados.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pontos[i].carimbo, esperados[i].carimbo);
        EXPECT_EQ(pontos[i].onde, esperados[i].onde);
        EXPECT_EQ(pontos[i].arquivos, esperados[i].arquivos);
    }
}

} // namespace
