// The jobs' state file: what a run records reads back exactly (texts with accents and line breaks, the
// outcome), the last good backup survives runs that were not good, other jobs' rows are kept, and a damaged
// state file is refused when read and replaced when the next run records.
#include "store/EstadoTrabalhos.h"
#include "store/Table.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace tarvo;
using store::DesfechoExecucao;
using store::EstadoTrabalho;
using store::EstadoTrabalhos;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace {

EstadoTrabalho Execucao(int32_t id, DesfechoExecucao resultado, platform::TDateTime fim) {
    EstadoTrabalho e;
    e.idTrabalho = id;
    e.inicio = fim - 1.0 / 24;
    e.fim = fim;
    e.desfecho = resultado;
    return e;
}

int64_t Ms(platform::TDateTime t) {
    return platform::ToMilliseconds(t);
}

TEST(EstadoTrabalhos, RecordsReadBackAndTheLastGoodBackupIsKept) {
    TempDir pasta;
    EstadoTrabalhos estados(pasta.path());
    EXPECT_TRUE(estados.Ler().empty()); // no file yet

    const platform::TDateTime dia1 = platform::EncodeDateTime({2026, 12, 1, 22, 0, 0, 0});
    EstadoTrabalho bom = Execucao(3, DesfechoExecucao::Sucesso, dia1);
    bom.arquivoMaisRecente = "/backup/20261201210000_Ação.zip";
    bom.verificado = true;
    estados.Registrar(bom);
    estados.Registrar(Execucao(9, DesfechoExecucao::Cancelado, dia1));

    EstadoTrabalho falhou = Execucao(3, DesfechoExecucao::Falhou, dia1 + 1);
    falhou.erro = "Falha na verificação: /backup/x.zip está danificado\r\nsegunda linha";
    falhou.arquivoMaisRecente = "/backup/x.zip";
    estados.Registrar(falhou);

    auto lidos = estados.Ler();
    ASSERT_EQ(lidos.size(), 2u);
    const EstadoTrabalho &e = lidos[3];
    EXPECT_EQ(e.desfecho, DesfechoExecucao::Falhou);
    EXPECT_EQ(e.erro, falhou.erro);
    EXPECT_EQ(e.arquivoMaisRecente, "/backup/x.zip");
    EXPECT_FALSE(e.verificado);
    EXPECT_EQ(Ms(e.inicio), Ms(falhou.inicio));
    EXPECT_EQ(Ms(e.fim), Ms(falhou.fim));
    ASSERT_TRUE(e.ultimoBackupBom.has_value()); // from the good run before
    EXPECT_EQ(Ms(*e.ultimoBackupBom), Ms(dia1));
    EXPECT_EQ(lidos[9].desfecho, DesfechoExecucao::Cancelado);
    EXPECT_FALSE(lidos[9].ultimoBackupBom.has_value());

    estados.Registrar(Execucao(3, DesfechoExecucao::SucessoComIgnorados, dia1 + 2));
    EXPECT_EQ(Ms(*estados.Ler()[3].ultimoBackupBom), Ms(dia1)); // files left out: not a good backup
    estados.Registrar(Execucao(3, DesfechoExecucao::Sucesso, dia1 + 3));
    EXPECT_EQ(Ms(*estados.Ler()[3].ultimoBackupBom), Ms(dia1 + 3));
}

TEST(EstadoTrabalhos, ADamagedFileIsRefusedWhenReadAndReplacedByTheNextRun) {
    TempDir pasta;
    EstadoTrabalhos estados(pasta.path());
    WriteFileBytes(estados.Arquivo(), "<DATAPACKET Version=\"2.0\"><METADATA>corte");
    EXPECT_THROW(estados.Ler(), store::StoreError);
    estados.Registrar(Execucao(1, DesfechoExecucao::Sucesso, 46000));
    auto lidos = estados.Ler();
    ASSERT_EQ(lidos.size(), 1u);
    EXPECT_EQ(lidos[1].desfecho, DesfechoExecucao::Sucesso);
}

TEST(EstadoTrabalhos, AFifoOrALinkInItsPlaceIsRefusedUnreadAndTheNextRunPutsAFileThere) {
    TempDir pasta, fora;
    WriteFileBytes(fora / "alvo", "intocado");
    const std::vector<std::function<void(const std::filesystem::path &)>> casos{
        [](const std::filesystem::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
        [&](const std::filesystem::path &p) { std::filesystem::create_symlink(fora / "alvo", p); },
    };
    for (const auto &criar : casos) {
        EstadoTrabalhos estados(pasta.path());
        std::filesystem::remove(estados.Arquivo());
        criar(estados.Arquivo());
        EXPECT_THROW(estados.Ler(), store::StoreError); // at once: a FIFO never holds the reader
        estados.Registrar(Execucao(1, DesfechoExecucao::Sucesso, 46000));
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(estados.Arquivo())));
        EXPECT_EQ(estados.Ler().size(), 1u);
    }
    EXPECT_EQ(ReadFileBytes(fora / "alvo"), "intocado");
}

} // namespace
