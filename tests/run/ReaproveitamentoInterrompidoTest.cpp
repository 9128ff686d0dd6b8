// `TarvoBackup --executar` killed with SIGKILL at random moments of a run that copies unchanged files from the
// previous archive: the next run puts back what the commit journal promises (the half-written archive is
// removed), reuses the last good archive, and every archive left in the folder is whole for every reader and
// holds the sources byte for byte.
#include "store/JobStore.h"
#include "support/ProgramaFilho.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

#ifdef TARVO_EXE

struct ReaproveitamentoInterrompido : ::testing::Test {
    TempDir dir;
    ScopedEnv chave{"XDG_CONFIG_HOME", (dir / "config").string()}; // the user's key, shared with the program
    ScopedEnv ligado{"TARVO_REAPROVEITAR", "1"};
    fs::path programa = dir / "programa", origem = dir / "origem", destino = dir / "destino";

    void SetUp() override {
        for (const auto &p : {programa, origem, destino})
            fs::create_directories(p);
        fs::copy_file(TARVO_EXE, programa / "TarvoBackup");
        std::mt19937 gerador(7);
        for (int i = 0; i < 600; ++i) {
            std::string conteudo;
            const int linhas = 20 + static_cast<int>(gerador() % 400);
            for (int j = 0; j < linhas; ++j)
                conteudo += std::to_string(gerador()) + " linha\n";
            const fs::path arquivo = origem / ("p" + std::to_string(i % 12)) / ("a" + std::to_string(i) + ".txt");
            fs::create_directories(arquivo.parent_path());
            WriteFileBytes(arquivo, conteudo);
        }
        store::JobStore store(programa);
        store.AbrirArquivosDados(true);
        auto &t = store.Trabalhos();
        t.Insert();
        t.SetInteger("IDTrabalho", 1);
        t.SetString("Descricao", "Trabalho 1");
        t.SetString("ArquivoSaida", (destino / "dados.zip").string());
        t.SetInteger("FileMaxCount", 100);
        t.Post();
        auto &a = store.Arquivos();
        a.Insert();
        a.SetString("CaminhoArquivo", origem.string());
        a.SetBoolean("isPasta", true);
        a.SetBoolean("SubPastas", true);
        a.SetString("Mascara", "*.*");
        a.Post();
        store.AbrirArquivosDados(false);
        // The tree's times settle before the first run, so its record holds every file.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }

    pid_t Iniciar() { return IniciarFilho({(programa / "TarvoBackup").string(), "--executar", "1"}); }
    static int Esperar(pid_t pid) { return EsperarFilho(pid); }
    void ConferirPasta() {
        for (const auto &e : fs::directory_iterator(destino)) {
            SCOPED_TRACE(e.path().string());
            ASSERT_EQ(e.path().extension(), ".zip") << "left beside the archives";
            const ProgramResult sete = RunProgram({"7z", "t", e.path().string()});
            EXPECT_EQ(sete.exitCode, 0) << sete.out;
            NamesReadersAccept(e.path().string());
            const ProgramResult iguais = RunProgram({"/usr/bin/python3", "-c",
                                                     "import sys, zipfile\n"
                                                     "z = zipfile.ZipFile(sys.argv[1])\n"
                                                     "n = [x for x in z.namelist() if not x.endswith('/')]\n"
                                                     "assert len(n) == 600, len(n)\n"
                                                     "for x in n:\n"
                                                     "    assert z.read(x) == open('/' + x, 'rb').read(), x\n",
                                                     e.path().string()});
            EXPECT_EQ(iguais.exitCode, 0) << iguais.err;
        }
    }
};

TEST_F(ReaproveitamentoInterrompido, HeavyKillsDuringReusingRunsLeaveWholeArchivesAndTheNextRunReuses) {
    ASSERT_EQ(Esperar(Iniciar()), 0);
    std::mt19937 gerador(11);
    // A kill lands at a random moment inside a run. How long a run takes depends on the machine and its load: a
    // kill that came after the run had ended does not count, and the next one comes sooner.
    int mortos = 0;
    unsigned limiteMs = 270;
    for (int rodada = 0; rodada < 24 && mortos < 4; ++rodada) {
        SCOPED_TRACE(rodada);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // a new archive name (one per second)
        const pid_t pid = Iniciar();
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + gerador() % limiteMs));
        ::kill(pid, SIGKILL);
        const int fim = Esperar(pid);
        ASSERT_TRUE(fim == 0 || fim == -SIGKILL) << fim;
        if (fim == -SIGKILL)
            ++mortos;
        else
            limiteMs = std::max(20u, limiteMs / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const ProgramResult seguinte =
            RunProgram({(programa / "TarvoBackup").string(), "--executar", "1"}, programa, std::chrono::seconds(120));
        EXPECT_EQ(seguinte.exitCode, 0) << seguinte.out << seguinte.err;
        EXPECT_NE(seguinte.out.find("Reaproveitados: "), std::string::npos) << seguinte.out;
        ConferirPasta();
    }
    EXPECT_GE(mortos, 4) << "no kill came before the runs had ended";
}

#else
TEST(ReaproveitamentoInterrompido, NeedsTheProgram) {
    FAIL() << "built without the program (TARVO_EXE)";
}
#endif

} // namespace
