// A file system without unnamed files (O_TMPFILE refused, as on FAT or some network file systems): files are
// written under a hidden name and renamed into place once whole; a damaged entry leaves nothing behind, neither
// the file nor its hidden name, and an existing file is kept or replaced as asked.
#include "restore/Restauracao.h"

#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

std::atomic<int> aberturas{0};

int SemArquivosSemNome(int) {
    ++aberturas;
    errno = EOPNOTSUPP;
    return -1;
}

struct SemArquivoSemNome : ::testing::Test {
    TempDir dir;
    fs::path arquivo = dir / "20240101000000_dados.zip";
    fs::path alvo = dir / "alvo";

    void SetUp() override {
        aberturas = 0;
        restore::SetAbrirSemNome(SemArquivosSemNome);
        // Stored (not deflated) so that a byte of "estragado.txt" can be changed where its data lies.
        const std::string script = "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                                   "    z.writestr('p/a.txt', 'conteúdo de a')\n"
                                   "    z.writestr('p/estragado.txt', 'XXXXXXXXXXXXXXXX')\n"
                                   "    z.writestr('p/sub/b.txt', 'b' * 70000)\n";
        const ProgramResult r = RunProgram({"/usr/bin/python3", "-c", script, arquivo.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string bytes = ReadFileBytes(arquivo);
        const size_t dados = bytes.find("XXXXXXXXXXXXXXXX");
        ASSERT_NE(dados, std::string::npos);
        bytes[dados + 3] = 'Y';
        WriteFileBytes(arquivo, bytes);
    }
    void TearDown() override { restore::SetAbrirSemNome(nullptr); }

    restore::TotaisRestauracao Restaurar(restore::SeExistir seExistir, std::string &log) {
        const restore::Catalogo catalogo = restore::Catalogo::Ler({{"20240101000000", {arquivo.string()}, {}}});
        restore::PedidoRestauracao pedido;
        pedido.para = alvo;
        pedido.seExistir = seExistir;
        return restore::Restaurar(catalogo, pedido, [&](const std::string &m, int) { log += m + "\n"; });
    }

    std::vector<std::string> Ocultos() {
        std::vector<std::string> nomes;
        for (const auto &e : fs::recursive_directory_iterator(alvo))
            if (e.path().filename().string().rfind(".tarvo-", 0) == 0)
                nomes.push_back(e.path().string());
        return nomes;
    }
};

TEST_F(SemArquivoSemNome, WholeFilesUnderTheirNamesAndNothingOfADamagedOne) {
    std::string log;
    const restore::TotaisRestauracao totais = Restaurar(restore::SeExistir::Manter, log);
    EXPECT_EQ(aberturas, 3) << "every file took the way without unnamed files";
    EXPECT_EQ(totais.restaurados, 2u) << log;
    EXPECT_EQ(totais.danificados, 1u) << log;
    EXPECT_EQ(ReadFileBytes(alvo / "p/a.txt"), "conteúdo de a");
    EXPECT_EQ(ReadFileBytes(alvo / "p/sub/b.txt"), std::string(70000, 'b'));
    EXPECT_FALSE(fs::exists(alvo / "p/estragado.txt"));
    EXPECT_EQ(Ocultos(), std::vector<std::string>{});
    EXPECT_NE(log.find("p/estragado.txt"), std::string::npos) << log;
}

TEST_F(SemArquivoSemNome, AnExistingFileIsKeptOrReplacedAsAsked) {
    fs::create_directories(alvo / "p");
    struct Caso {
        restore::SeExistir seExistir;
        const char *esperado;
        uint64_t restaurados, mantidos;
    };
    for (const Caso &caso : {Caso{restore::SeExistir::Manter, "o que havia", 1, 1},
                             Caso{restore::SeExistir::Substituir, "conteúdo de a", 2, 0}}) {
        WriteFileBytes(alvo / "p/a.txt", "o que havia");
        fs::remove_all(alvo / "p/sub");
        std::string log;
        const restore::TotaisRestauracao totais = Restaurar(caso.seExistir, log);
        EXPECT_EQ(ReadFileBytes(alvo / "p/a.txt"), caso.esperado) << log;
        EXPECT_EQ(totais.restaurados, caso.restaurados) << log;
        EXPECT_EQ(totais.mantidos, caso.mantidos) << log;
        EXPECT_EQ(Ocultos(), std::vector<std::string>{});
    }
}

} // namespace
