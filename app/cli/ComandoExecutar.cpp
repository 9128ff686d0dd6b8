// --executar ID: a manual run of one job, exactly as "Iniciar" does it, on the terminal.
#include "app/cli/ComandosHeadless.h"

#include "delivery/EntregasReais.h"
#include "platform/DateTime.h"
#include "platform/ProgramFolder.h"
#include "run/ArquivadorZip.h"
#include "run/ExecucaoBackup.h"
#include "run/RunLog.h"
#include "run/TerminalRunView.h"
#include "schedule/Agenda.h"
#include "schedule/Monitor.h"
#include "schedule/MonitorView.h"
#include "store/JobStore.h"

#include <charconv>
#include <ostream>

namespace tarvo::cli {

namespace {

// The monitor has nothing to show on a terminal: its log lines go through the run log.
class MonitorSemTela final : public schedule::MonitorView {
public:
    void MarcarIndicadorMonitoramento(bool) override {}
    void DefinirDicaIndicador(const std::string &) override {}
    bool IndicadorMonitoramentoHabilitado() const override { return true; }
    void MostrarBalao(const std::string &, const std::string &) override {}
    void AtualizarRelogio(const std::string &, const std::string &) override {}
};

bool LerId(const std::string &texto, int32_t &id) {
    auto fim = texto.data() + texto.size();
    auto [p, ec] = std::from_chars(texto.data(), fim, id);
    return ec == std::errc() && p == fim;
}

} // namespace

int ComandoExecutar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    int32_t id = 0;
    if (args.size() != 1 || !LerId(args[0], id)) {
        err << "Uso: TarvoBackup --executar ID\n";
        return 2;
    }
    const auto pasta = platform::ProgramFolder();
    store::JobStore store(pasta);
    store.AbrirArquivosDados(true);
    if (!store.FalhasAbertura().empty()) {
        for (const auto &falha : store.FalhasAbertura())
            err << falha.Texto() << '\n';
        return 1;
    }
    if (!store.Trabalhos().Active() || !store.Trabalhos().Locate("IDTrabalho", id)) {
        err << "Trabalho " << id << " não encontrado.\n";
        return 2;
    }
    const bool gravaDisco = store.Trabalhos().AsBoolean("BurnDuplicate");

    platform::SystemClock relogio;
    run::RunLog log(pasta / "TarvoBackup.log", relogio);
    run::TerminalRunView view(out, err);
    log.SetView(&view);
    schedule::Registro registro = [&log](std::string_view mensagem, int nivel) { log.AdicionarLog(mensagem, nivel); };
    schedule::Agenda agenda(store, relogio, registro);
    MonitorSemTela monitorView;
    schedule::Monitor monitor(store, agenda, relogio, monitorView, registro);
    run::ArquivadorZip arquivador;
    auto entregas = delivery::CriarEntregasReais(log, view, store.Config());
    view.SetAoProcessarEventos([&entregas] { entregas->Gravador().DespacharEventos(); });
    if (gravaDisco)
        entregas->Gravador().ListarGravadores();

    run::ExecucaoBackup execucao({store, log, view, arquivador, monitor, relogio, entregas.get(), {}});
    view.SetExecucao(&execucao);
    monitor.SetExecucao(&execucao);

    store.Trabalhos().Locate("IDTrabalho", id);
    auto fim = execucao.btnIniciarClick();
    entregas->AguardarGravacoes();
    view.SetExecucao(nullptr);
    store.AbrirArquivosDados(false);

    if (fim == run::FimExecucao::Erro || execucao.ArquivosComErro() > 0)
        return 1;
    if (execucao.ArquivosIgnorados() > 0)
        return 3;
    return 0;
}

} // namespace tarvo::cli
