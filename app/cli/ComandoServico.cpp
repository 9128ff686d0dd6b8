// --servico: the schedule without a window, for systemd. The same session as the window's: due jobs run one
// at a time as the window runs them, overdue jobs move to their next time, the log lines go to standard
// output (the journal). Data files that the window or --executar wrote are read again before the next
// decision. Only one process per data folder runs the schedule: while the window holds it, the service
// waits and takes it over when the window ends. SIGTERM (or Ctrl+C) cancels a running backup, which rolls its
// archive back, writes the data files and ends with 0.
#include "app/cli/CodigoSaida.h"
#include "app/cli/ComandosHeadless.h"

#include "app/cli/NotificacaoSystemd.h"
#include "app/cli/PedidoInterrupcao.h"
#include "app/cli/SessaoTerminal.h"
#include "session/PastaDados.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace tarvo::cli {

namespace {

constexpr const char *kMensagemInicioServico = "Serviço de agendamento iniciado.";
constexpr const char *kMensagemFimServico = "Serviço de agendamento encerrado.";
constexpr const char *kAgendamentoAlheio =
    "O agendamento desta pasta de dados está com outro processo (a janela ou outro serviço); o serviço aguarda.";
constexpr const char *kAgendamentoAssumido = "O serviço assumiu o agendamento desta pasta de dados.";
constexpr const char *kArquivosRelidos = "Arquivos de dados alterados por outro processo: lidos novamente.";
constexpr const char *kSituacaoAguardando = "Aguardando: o agendamento está com outro processo";
constexpr const char *kSituacaoExecutando = "Executando um backup";

// Sleeps until the next whole second of the steady clock or until a termination request, whichever first.
bool AguardarProximoSegundo(PedidoInterrupcao &interrupcao, std::chrono::steady_clock::time_point &proximo) {
    proximo += std::chrono::seconds(1);
    const auto agora = std::chrono::steady_clock::now();
    if (proximo < agora)
        proximo = agora; // a long run: the next tick comes at once, not one for every second it took
    while (std::chrono::steady_clock::now() < proximo) {
        if (interrupcao.Consumir())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !interrupcao.Consumir();
}

} // namespace

int ComandoServico(const Argumentos &args, std::ostream &out, std::ostream &err) {
    if (!args.empty()) {
        err << "--servico não aceita argumentos.\n";
        return kSaidaUso;
    }
    // Installed before anything runs, so that a SIGTERM during the start is an orderly end too.
    PedidoInterrupcao interrupcao;
    NotificacaoSystemd systemd;
    SessaoTerminal terminal(out, err);
    if (!terminal.Criar())
        return kSaidaErro;
    session::Sessao &sessao = terminal.Sessao();
    TerminalRunView &view = terminal.View();
    run::RunLog &log = sessao.Log();
    log.AdicionarLog(kMensagemInicioServico, 0);
    log.AdicionarLog(session::LinhaPastaDados(terminal.Pasta()), 0);
    if (const std::string recusa = session::LinhaRecusaPastaDados(terminal.Pasta()); !recusa.empty())
        log.AdicionarLog(recusa, 0);
    if (!terminal.Iniciar(true))
        return kSaidaErro;

    bool terminar = false;
    view.SetAoProcessarEventos([&] {
        systemd.Situacao(kSituacaoExecutando);
        terminar = terminal.AtenderEventos(interrupcao) || terminar;
    });

    bool proprio = sessao.AssumirAgendamento();
    if (!proprio)
        log.AdicionarLog(kAgendamentoAlheio, 0);
    sessao.PassosIniciais();
    systemd.Pronto();

    auto proximo = std::chrono::steady_clock::now();
    while (!terminar) {
        if (sessao.AssumirAgendamento() != proprio) {
            proprio = !proprio;
            log.AdicionarLog(proprio ? kAgendamentoAssumido : kAgendamentoAlheio, 0);
            if (proprio)
                sessao.ReagendarTrabalhos(); // the due time as the files say it now
        }
        if (sessao.RelerArquivosAlterados())
            log.AdicionarLog(kArquivosRelidos, 0);
        sessao.Tique();
        systemd.Situacao(proprio ? sessao.DicaProximoBackup() : kSituacaoAguardando);
        if (!terminar && !AguardarProximoSegundo(interrupcao, proximo))
            terminar = true;
    }

    systemd.Encerrando();
    log.AdicionarLog(kMensagemFimServico, 0);
    return terminal.Encerrar() ? kSaidaSucesso : kSaidaErro;
}

} // namespace tarvo::cli
