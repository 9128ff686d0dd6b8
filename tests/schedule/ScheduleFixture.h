/*
 * Members are built in declaration order, so the folder exists before the store, and the store
 * exists before the Agenda, Monitor and run recorder that hold it. SetUp then sets the clock to 15
 * March 2024 10:00, opens the files, gives the monitor the run recorder and makes each run
 * reschedule. Tests add jobs with AddJob, drive the monitor, and read the results through the
 * recorders, the shared log and ProxBakMs.
 */
#pragma once
// A real job store in a temporary folder, a clock set by hand, and recorders for the log, the window and the
// scheduled run, wired to the next-run computation and the monitor as the program wires them.
#include "schedule/Agenda.h"
#include "schedule/ExecucaoAgendada.h"
#include "schedule/Monitor.h"
#include "schedule/MonitorView.h"
#include "store/JobStore.h"

#include "support/FakeClock.h"
#include "support/FakeMonitorView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::schedule::teste {

using tarvo::testing::At;

using FakeMonitorView = tarvo::testing::FakeMonitorView;

// Records which job was current when the monitor started a run, then reschedules as the real run does.
class FakeExecucaoAgendada final : public ExecucaoAgendada {
public:
    explicit FakeExecucaoAgendada(store::JobStore &store) : store_(store) {}
    bool ExecucaoEmAndamento() const override { return emAndamento; }
    // Records the current row's id, so a test sees which job the monitor had selected, then calls
    // the hook.
    void ExecutarBackupAgendado() override {
        executados.push_back(store_.Trabalhos().AsInteger("IDTrabalho"));
        if (duranteExecucao)
            duranteExecucao();
    }

    bool emAndamento = false;
    std::vector<int32_t> executados;
    // SetUp makes it reschedule; tests may replace it, and with an empty hook the run only
    // records.
    std::function<void()> duranteExecucao;

private:
    store::JobStore &store_;
};

struct Frequencia {
    int tipo = 0;
    // The defaults are type 0 with a one-hour step, as the hourly tests assume.
    platform::TDateTime intervalo = platform::EncodeTime(1, 0, 0, 0);
    int32_t quantidade = 1;
    std::string unidade = "Dia(s)";
};

class ScheduleFixture : public ::testing::Test {
protected:
    tarvo::testing::TempDir dir;
    tarvo::testing::FakeClock clock;
    store::JobStore store{dir.path()};
    std::vector<std::string> log;
    // Both loggers append "level:message", so CountLog and exact log checks can read either
    // source.
    Agenda agenda{store, clock, [this](std::string_view m, int nivel) {
                      log.push_back(std::to_string(nivel) + ":" + std::string(m));
                  }};
    FakeMonitorView view;
    Monitor monitor{store, agenda, clock, &view, [this](std::string_view m, int nivel) {
                        log.push_back(std::to_string(nivel) + ":" + std::string(m));
                    }};
    FakeExecucaoAgendada execucao{store};

    void SetUp() override {
        clock.Set(2024, 3, 15, 10, 0, 0);
        store.SetClock(&clock);
        store.AbrirArquivosDados(true);
        monitor.SetExecucao(&execucao);
        execucao.duranteExecucao = [this] { monitor.ReagendarTrabalhos(); };
    }

    store::Table &Jobs() { return store.Trabalhos(); }

    // Leaves the new job as the current row and returns the id it got on Post.
    int32_t AddJob(const std::string &descricao, platform::TDateTime proximo, const Frequencia &f = {}) {
        store::Table &t = Jobs();
        t.Insert();
        t.SetString("Descricao", descricao);
        t.SetDateTime("DataProxBak", proximo);
        t.SetInteger("Freq_TypeIndex", f.tipo);
        t.SetDateTime("Freq_TimeStep", f.intervalo);
        t.SetInteger("Freq_Count", f.quantidade);
        t.SetString("Freq_Unidade", f.unidade);
        t.Post();
        return t.AsInteger("IDTrabalho");
    }

    // Moves the current row to the job; a failed Locate is reported, but the read still happens.
    int64_t ProxBakMs(int32_t id) {
        EXPECT_TRUE(Jobs().Locate("IDTrabalho", id));
        return platform::ToMilliseconds(Jobs().AsDateTime("DataProxBak"));
    }

    int CountLog(const std::string &parte) const {
        int n = 0;
        for (const std::string &l : log)
            n += l.find(parte) != std::string::npos;
        return n;
    }
};

// Compares times at millisecond resolution rather than as raw doubles.
inline int64_t Ms(platform::TDateTime t) {
    return platform::ToMilliseconds(t);
}

} // namespace tarvo::schedule::teste
