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
#include "app/cli/TerminalRunView.h"
#include "platform/DataFolder.h"
#include "platform/Priority.h"
#include "session/PastaDados.h"
#include "session/Sessao.h"

#include <chrono>
#include <exception>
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
    platform::DataFolderChoice pasta;
    try {
        pasta = platform::DataFolder();
    } catch (const std::exception &e) {
        err << "Erro na pasta de dados: " << e.what() << '\n';
        return kSaidaErro;
    }
    // Installed before anything runs, so that a SIGTERM during the start is an orderly end too.
    PedidoInterrupcao interrupcao;
    NotificacaoSystemd systemd;
    TerminalRunView view(out, err);
    session::Opcoes opcoes;
    opcoes.pasta = pasta.folder;
    session::Sessao sessao(std::move(opcoes), {view, view, &view});
    run::RunLog &log = sessao.Log();
    log.AdicionarLog(kMensagemInicioServico, 0);
    log.AdicionarLog(session::LinhaPastaDados(pasta), 0);
    if (const std::string recusa = session::LinhaRecusaPastaDados(pasta); !recusa.empty())
        log.AdicionarLog(recusa, 0);
    const auto &falhas = sessao.AbrirArquivosDados();
    if (!falhas.empty()) {
        for (const auto &falha : falhas) {
            log.AdicionarLog(falha.Texto(), 0);
            err << falha.Texto() << '\n';
        }
        return kSaidaErro;
    }
    sessao.ProtegerSenhasEmClaro();
    platform::SetIdlePriority();

    bool terminar = false;
    view.SetAoProcessarEventos([&] {
        systemd.Situacao(kSituacaoExecutando);
        if (interrupcao.Consumir()) {
            terminar = true;
            if (!sessao.Execucao().CancelamentoSolicitado())
                sessao.CancelarPrincipal();
        }
        sessao.Entregas().Gravador().DespacharEventos();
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
        systemd.Situacao(proprio ? view.Dica() : kSituacaoAguardando);
        if (!terminar && !AguardarProximoSegundo(interrupcao, proximo))
            terminar = true;
    }

    systemd.Encerrando();
    log.AdicionarLog(kMensagemFimServico, 0);
    try {
        sessao.Encerrar();
    } catch (const std::exception &e) {
        err << "Erro ao gravar os arquivos de dados: " << e.what() << '\n';
        return kSaidaErro;
    }
    return kSaidaSucesso;
}

} // namespace tarvo::cli
