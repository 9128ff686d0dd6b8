// A reschedule writes Jobs.xml once, at the end of the pass, and a kill during the pass leaves the file as it
// was before the pass or after it, never with some jobs moved and others not.
#include "ScheduleFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvo::schedule::teste {
namespace {

using tarvo::testing::ReadFileBytes;

class ReagendarLote : public ScheduleFixture {};

TEST_F(ReagendarLote, ThePassWritesJobsXmlOnceAtItsEnd) {
    clock.Set(2024, 3, 15, 12, 30, 0);
    for (int i = 0; i < 50; ++i)
        AddJob("J" + std::to_string(i), At(2024, 3, 1, 9));
    const std::string antes = ReadFileBytes(dir / "Jobs.xml");
    int posts = 0, escritasNoMeio = 0;
    {
        store::Subscription ouvinte = store.Listen([&](store::Table &tabela, store::TableEvent evento) {
            if (&tabela == &store.Trabalhos() && evento == store::TableEvent::StateChanged &&
                tabela.State() == store::TableState::Browse) {
                ++posts;
                escritasNoMeio += ReadFileBytes(dir / "Jobs.xml") != antes;
            }
        });
        agenda.RecalcularProximosBackups();
    }
    EXPECT_EQ(posts, 50);
    EXPECT_EQ(escritasNoMeio, 0);
    store::JobStore relido(dir.path());
    relido.AbrirArquivosDados(true);
    for (auto &t = relido.Trabalhos(); !t.Eof(); t.Next())
        EXPECT_EQ(Ms(t.AsDateTime("DataProxBak")), Ms(At(2024, 3, 15, 13))) << t.AsString("Descricao");
}

// The DataProxBak values of Jobs.xml as read back.
std::set<int64_t> DatasNoArquivo(const std::filesystem::path &pasta) {
    store::JobStore relido(pasta);
    relido.AbrirArquivosDados(true);
    EXPECT_TRUE(relido.FalhasAbertura().empty());
    std::set<int64_t> datas;
    for (auto &t = relido.Trabalhos(); !t.Eof(); t.Next())
        datas.insert(Ms(t.AsDateTime("DataProxBak")));
    return datas;
}

TEST(ReagendarLoteKill, AKillDuringThePassLeavesTheFileBeforeOrAfterIt) {
    tarvo::testing::TempDir pasta;
    constexpr int kTrabalhos = 400;
    {
        store::JobStore dados(pasta.path());
        dados.AbrirArquivosDados(true);
        store::JobStore::Lote lote(dados);
        for (int i = 0; i < kTrabalhos; ++i) {
            auto &t = dados.Trabalhos();
            t.Insert();
            t.SetString("Descricao", "J" + std::to_string(i));
            t.SetDateTime("DataProxBak", At(2024, 3, 1, 9)); // every job on the same hour series
            t.Post();
        }
        lote.Concluir();
        dados.AbrirArquivosDados(false);
    }
    std::mt19937 aleatorio(11);
    int passesVistos = 0;
    for (int rodada = 0; rodada < 12; ++rodada) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each pass moves every job to the next whole hour after a clock one hour later than the last.
            try {
                tarvo::testing::FakeClock relogio(At(2024, 3, 15, 10));
                store::JobStore dados(pasta.path());
                dados.AbrirArquivosDados(true);
                Agenda agenda(dados, relogio, {});
                for (int passo = 0;; ++passo) {
                    relogio.now = At(2024, 3, 15, 10) + (rodada * 1000 + passo) / 24.0;
                    agenda.RecalcularProximosBackups();
                }
            } catch (...) {
            }
            _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + aleatorio() % 200));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed on its own";
        const std::set<int64_t> datas = DatasNoArquivo(pasta.path());
        ASSERT_EQ(datas.size(), 1u) << "a pass was cut in the middle in round " << rodada;
        passesVistos += *datas.begin() != Ms(At(2024, 3, 1, 9));
    }
    EXPECT_GT(passesVistos, 0); // the children did get through passes before being killed
}

} // namespace
} // namespace tarvo::schedule::teste
