// The check of a written archive runs off the run's thread, and the window keeps processing its events until
// the verdict is in; the verdict and a failure of the check come back unchanged.
#include "session/VerificacaoEmSegundoPlano.h"
#include "ApoioSessao.h"
#include "support/EsperarAte.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace tarvo;
using namespace tarvo::session;

namespace {

// A check that does its `trabalho` on whichever thread calls it, and notes that thread and its end.
class VerificadorLento final : public run::VerificadorArquivo {
public:
    zip::ArchiveCheckResult Verificar(const std::string &arquivo) override {
        thread = std::this_thread::get_id();
        trabalho();
        terminou = true;
        if (falhar)
            throw std::runtime_error("disco removido");
        zip::ArchiveCheckResult r;
        r.files = arquivo.size();
        return r;
    }
    std::function<void()> trabalho = [] {};
    std::thread::id thread;
    std::atomic<bool> terminou{false};
    bool falhar = false;
};

TEST(VerificacaoEmSegundoPlanoTest, TheWindowProcessesEventsWhileTheCheckRunsOnAnotherThread) {
    VerificadorLento lento;
    teste::FakeWindow janela;
    // The check ends only after the window had ten chances to repaint: it cannot end unless the caller keeps
    // processing events while it runs.
    std::atomic<int> vistos{0};
    janela.aoProcessarEventos = [&] { ++vistos; };
    lento.trabalho = [&] {
        EXPECT_TRUE(tarvo::testing::EsperarAte([&] { return vistos >= 10; }, std::chrono::seconds(20)));
    };
    VerificacaoEmSegundoPlano verificacao(lento, janela, std::chrono::milliseconds(10));
    const zip::ArchiveCheckResult r = verificacao.Verificar("/b/x.zip");
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.files, 8u);
    EXPECT_NE(lento.thread, std::this_thread::get_id());
    EXPECT_GE(janela.eventosProcessados, 10);

    lento.falhar = true;
    EXPECT_THROW(verificacao.Verificar("/b/x.zip"), std::runtime_error);
}

TEST(VerificacaoEmSegundoPlanoTest, AnErrorFromAPendingEventWaitsForTheCheckBeforeItLeaves) {
    VerificadorLento lento;
    lento.trabalho = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }; // a slow disc
    teste::FakeWindow janela;
    janela.aoProcessarEventos = [] { throw std::runtime_error("evento"); };
    VerificacaoEmSegundoPlano verificacao(lento, janela, std::chrono::milliseconds(10));
    EXPECT_THROW(verificacao.Verificar("/b/x.zip"), std::runtime_error);
    EXPECT_TRUE(lento.terminou) << "the error left while the check was still running";
}

} // namespace
