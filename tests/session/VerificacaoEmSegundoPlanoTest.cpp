// The check of a written archive runs off the run's thread, and the window keeps processing its events until
// the verdict is in; the verdict and a failure of the check come back unchanged.
#include "session/VerificacaoEmSegundoPlano.h"
#include "ApoioSessao.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace tarvo;
using namespace tarvo::session;

namespace {

// A check that takes its time, on whichever thread calls it.
class VerificadorLento final : public run::VerificadorArquivo {
public:
    zip::TArchiveCheckResult Verificar(const std::string &arquivo) override {
        thread = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (falhar)
            throw std::runtime_error("disco removido");
        zip::TArchiveCheckResult r;
        r.files = arquivo.size();
        return r;
    }
    std::thread::id thread;
    bool falhar = false;
};

TEST(VerificacaoEmSegundoPlanoTest, TheWindowProcessesEventsWhileTheCheckRunsOnAnotherThread) {
    VerificadorLento lento;
    teste::FakeWindow janela;
    VerificacaoEmSegundoPlano verificacao(lento, janela, std::chrono::milliseconds(10));
    const zip::TArchiveCheckResult r = verificacao.Verificar("/b/x.zip");
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.files, 8u);
    EXPECT_NE(lento.thread, std::this_thread::get_id());
    // 300 ms in steps of 10 ms: far more than a handful of chances to repaint.
    EXPECT_GE(janela.eventosProcessados, 10);

    lento.falhar = true;
    EXPECT_THROW(verificacao.Verificar("/b/x.zip"), std::runtime_error);
}

TEST(VerificacaoEmSegundoPlanoTest, AnErrorFromAPendingEventWaitsForTheCheckBeforeItLeaves) {
    VerificadorLento lento;
    teste::FakeWindow janela;
    janela.aoProcessarEventos = [] { throw std::runtime_error("evento"); };
    VerificacaoEmSegundoPlano verificacao(lento, janela, std::chrono::milliseconds(10));
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(verificacao.Verificar("/b/x.zip"), std::runtime_error);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(250));
}

} // namespace
