// Archiving one entry, the step a run and --compactar share: what becomes of the archive for each way the add
// can end, and that the caller's progress handlers are what they were afterwards.
#include "run/ArquivamentoEntrada.h"

#include "ApoioRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

TEST(ArquivamentoEntrada, TheArchiveAfterEachWayTheAddEnds) {
    struct Caso {
        const char *nome;
        bool existente;                    // an archive of the same name was there before
        std::vector<std::string> mascaras; // the fake writer stores each mask as one file
        bool lancarNoAdd, cancelar;        // the add fails, or a progress handler asks to stop
        run::DesfechoArquivamento desfecho;
        bool arquivoFica;
    } casos[] = {
        {"new, stored", false, {"a.txt"}, false, false, run::DesfechoArquivamento::Gravado, true},
        {"new, nothing found", false, {}, false, false, run::DesfechoArquivamento::NadaEncontrado, false},
        {"new, add failed", false, {"a.txt"}, true, false, run::DesfechoArquivamento::Falhou, false},
        {"new, cancelled", false, {"a.txt"}, false, true, run::DesfechoArquivamento::Cancelado, false},
        {"existing, stored", true, {"a.txt"}, false, false, run::DesfechoArquivamento::Gravado, true},
        {"existing, nothing found", true, {}, false, false, run::DesfechoArquivamento::NadaEncontrado, true},
        {"existing, add failed", true, {"a.txt"}, true, false, run::DesfechoArquivamento::Falhou, true},
        {"existing, cancelled", true, {"a.txt"}, false, true, run::DesfechoArquivamento::Cancelado, true},
    };
    for (const Caso &c : casos) {
        TempDir pasta;
        const std::string caminho = (pasta / "dados.zip").string();
        FakeArquivador a;
        if (c.existente) {
            WriteFileBytes(caminho, "zip");
            a.arquivos[caminho] = {"antigo.txt"};
        }
        a.lancarNoAdd = c.lancarNoAdd;
        int chamadas = 0;
        a.OnOverallProgress = [&](double, bool &cancelar) {
            ++chamadas;
            cancelar = c.cancelar;
        };
        a.OnFileProgress = [](const std::string &, double, bool &) {};
        a.OnProcessFileFailure = [](const std::string &, const std::string &) {};
        run::SelecionarOrigem(a, {"", c.mascaras, false, run::StorePathMode::spFullPath});

        const run::ResultadoArquivamento r = run::ArquivarEntrada(a, caminho);
        EXPECT_EQ(r.desfecho, c.desfecho) << c.nome;
        EXPECT_EQ(r.novo, !c.existente) << c.nome;
        EXPECT_EQ(fs::exists(caminho), c.arquivoFica) << c.nome;
        EXPECT_FALSE(a.IsOpen()) << c.nome << ": closed whatever the end";
        if (c.lancarNoAdd) {
            EXPECT_EQ(r.erro, "Disco cheio") << c.nome;
        }
        // The caller's handler is in place again: the next add reports to it, not to a watcher left behind.
        const int antes = chamadas;
        bool cancelar = false;
        a.OnOverallProgress(50, cancelar);
        EXPECT_EQ(chamadas, antes + 1) << c.nome;
    }
}

// An archive that was there and fails its check is left exactly as it is and gets nothing added.
TEST(ArquivamentoEntrada, AnExistingArchiveThatFailsTheCheckIsNotExtended) {
    TempDir pasta;
    const std::string caminho = (pasta / "dados.zip").string();
    WriteFileBytes(caminho, "não é um zip");
    FakeArquivador a;
    a.OnOverallProgress = [](double, bool &) {};
    a.OnFileProgress = [](const std::string &, double, bool &) {};
    run::SelecionarOrigem(a, {"", {"a.txt"}, false, run::StorePathMode::spFullPath});
    run::VerificadorZip verificador;
    const run::ResultadoArquivamento r = run::ArquivarEntrada(a, caminho, &verificador);
    EXPECT_EQ(r.desfecho, run::DesfechoArquivamento::Recusado);
    EXPECT_NE(r.erro.find(caminho), std::string::npos) << r.erro;
    EXPECT_TRUE(a.adicoes.empty());
    EXPECT_EQ(ReadFileBytes(caminho), "não é um zip");
}

} // namespace
