// bench_reschedule_cost DIR N...: the reschedule step (Monitor::ReagendarTrabalhos: the next run of every job,
// the earliest made current) over data files of N interval jobs, all overdue, each with one file entry.
// The data files of each N are made once under DIR/nN/original; every round reschedules a fresh copy of them
// and is timed from the open store to the end of the step (files written), best and median of 3 rounds.
// bench_reschedule_cost --once DIR N: one round only and no output (for counting system calls with strace).
#include "platform/DateTime.h"
#include "schedule/Agenda.h"
#include "schedule/Monitor.h"
#include "schedule/MonitorView.h"
#include "store/JobStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tarvo;

namespace {

class NoView final : public schedule::MonitorView {
public:
    void MarcarIndicadorMonitoramento(bool) override {}
    void DefinirDicaIndicador(const std::string &) override {}
    bool IndicadorMonitoramentoHabilitado() const override { return true; }
    void MostrarBalao(const std::string &, const std::string &) override {}
    void AtualizarRelogio(const std::string &, const std::string &) override {}
};

void Prepare(const fs::path &folder, int jobs) {
    if (fs::exists(folder / "Jobs.xml"))
        return;
    fs::create_directories(folder);
    store::JobStore dados(folder);
    dados.AbrirArquivosDados(true);
    const platform::TDateTime vencido = platform::SystemClock().Now() - 30; // a month overdue
    store::JobStore::Lote lote(dados);
    auto &t = dados.Trabalhos();
    for (int i = 0; i < jobs; ++i) {
        t.Insert();
        t.SetString("Descricao", "Trabalho " + std::to_string(i + 1));
        t.SetString("ArquivoSaida", "/backup/trabalho" + std::to_string(i + 1) + ".zip");
        t.SetDateTime("DataProxBak", vencido + i / 86400.0);
        t.SetInteger("Freq_TypeIndex", 0);
        t.SetDateTime("Freq_TimeStep", platform::EncodeTime(1 + i % 5, 0, 0, 0));
        t.Post();
        dados.AdicionarEntrada("/dados/pasta" + std::to_string(i + 1), true, true, true);
    }
    lote.Concluir();
    dados.AbrirArquivosDados(false);
}

double Round(const fs::path &original, const fs::path &work) {
    fs::remove_all(work);
    fs::create_directories(work);
    for (const char *name : {"Config.xml", "Jobs.xml", "Files.xml"})
        fs::copy_file(original / name, work / name);
    platform::SystemClock clock;
    store::JobStore dados(work);
    dados.AbrirArquivosDados(true);
    schedule::Agenda agenda(dados, clock, {});
    NoView view;
    schedule::Monitor monitor(dados, agenda, clock, &view, {});
    const auto start = std::chrono::steady_clock::now();
    monitor.ReagendarTrabalhos();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dados.AbrirArquivosDados(false);
    return seconds;
}

} // namespace

int main(int argc, char **argv) {
    const bool once = argc > 1 && std::string(argv[1]) == "--once";
    const int first = once ? 2 : 1;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: bench_reschedule_cost [--once] DIR N...\n");
        return 2;
    }
    const fs::path root = fs::absolute(argv[first]);
    if (!once)
        std::printf("%8s %10s %10s %14s %12s\n", "jobs", "best (s)", "median (s)", "us per job", "Jobs.xml");
    for (int i = first + 1; i < argc; ++i) {
        const int jobs = std::stoi(argv[i]);
        const fs::path original = root / ("n" + std::to_string(jobs)) / "original";
        const fs::path work = root / ("n" + std::to_string(jobs)) / "work";
        Prepare(original, jobs);
        if (once) {
            Round(original, work);
            continue;
        }
        std::vector<double> times;
        for (int round = 0; round < 3; ++round)
            times.push_back(Round(original, work));
        std::sort(times.begin(), times.end());
        std::printf("%8d %10.3f %10.3f %14.1f %9.0f KB\n", jobs, times[0], times[1], times[1] * 1e6 / jobs,
                    double(fs::file_size(work / "Jobs.xml")) / 1024);
    }
    return 0;
}
