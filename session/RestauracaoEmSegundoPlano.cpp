/*
 * Runs a restore's requests on one worker thread while the calling thread keeps the window
 * responsive. The worker counts the totals, then restores each request in turn, pushing log lines
 * and finished-file counts into a shared Andamento under its mutex. The calling thread loops: it
 * lets the window handle its events, then passes on at most 32 queued lines and updates the status
 * bar. Cancelling goes through the atomic cancelar_ flag that every request points at. The object
 * also stands between the schedule monitor and the backup run, so a run and a restore refuse each
 * other, and failures from either thread are rethrown only after the worker is joined.
 */
#include "session/RestauracaoEmSegundoPlano.h"

#include "run/ProgressoExecucao.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tarvo::session {

namespace {

// The log lines passed on between two looks at the window's events.
constexpr size_t kLinhasPorVez = 32;

// What the workers hand to the calling thread: the log lines not yet passed on, the files and bytes done, the end.
struct Andamento {
    std::mutex mutex;
    // Only the worker's end notifies this; otherwise the caller's wait ends when intervalo_ runs
    // out.
    std::condition_variable fim;
    // Each pair is a message and its level, kept in the order the worker logged them.
    std::deque<std::pair<std::string, int>> linhas;
    uint64_t arquivos = 0;
    uint64_t bytes = 0;
    uint64_t totalArquivos = 0; // known once the worker has counted them
    uint64_t totalBytes = 0;
    // Set once, after the last request or a throw; the caller's loop ends only when this is set
    // and every queued line has been passed on.
    bool terminou = false;
};

// The files and bytes the requests write (folders are made on the way and count for nothing).
void ContarTotais(const restore::Catalogo &catalogo, const std::vector<restore::PedidoRestauracao> &pedidos,
                  uint64_t &arquivos, uint64_t &bytes) {
    // A selected path counts only when the catalog has a version of it at the request's point and
    // that version is not a folder. The counts are added onto the caller's variables.
    for (const restore::PedidoRestauracao &pedido : pedidos) {
        for (const std::string &caminho : restore::SelecionarCaminhos(catalogo, pedido.ponto, pedido.caminhos)) {
            const restore::VersaoArquivo *versao = catalogo.VersaoNoPonto(caminho, pedido.ponto);
            if (versao && !versao->entrada.IsFolder()) {
                ++arquivos;
                bytes += versao->entrada.uncompressedSize;
            }
        }
    }
}

// Adds every field of one request's totals into the running sum; the worker calls it under the
// mutex.
void Somar(restore::TotaisRestauracao &soma, const restore::TotaisRestauracao &t) {
    soma.restaurados += t.restaurados;
    soma.jaNoLugar += t.jaNoLugar;
    soma.mantidos += t.mantidos;
    soma.recusados += t.recusados;
    soma.danificados += t.danificados;
    soma.erros += t.erros;
    soma.bytes += t.bytes;
    soma.naoIniciados += t.naoIniciados;
}

} // namespace

// A null indicadores binds the reference to the object's own SilentRunStatusView, so the rest of
// the code never tests for null; semIndicadores_ is declared before indicadores_.
RestauracaoEmSegundoPlano::RestauracaoEmSegundoPlano(run::RunLog &log, run::RunView &view,
                                                     run::RunStatusView *indicadores, const platform::Clock &relogio,
                                                     std::chrono::milliseconds intervalo)
    : log_(log), view_(view), indicadores_(indicadores ? *indicadores : semIndicadores_), relogio_(relogio),
      intervalo_(intervalo) {}

// Each refusal is written both to the run log, at level 0, and to the run view's message box.
void RestauracaoEmSegundoPlano::Recusar(const std::string &texto) {
    log_.AdicionarLog(texto, 0);
    view_.MostrarMensagem(texto);
}

bool RestauracaoEmSegundoPlano::RecusarBackup() {
    if (!emAndamento_)
        return false;
    Recusar("Backup recusado: uma restauração está em andamento.");
    return true;
}

bool RestauracaoEmSegundoPlano::ExecucaoEmAndamento() const {
    // A restore under way counts as a run under way, so a scheduled backup is not started during a
    // restore.
    return emAndamento_ || (execucao_ && execucao_->ExecucaoEmAndamento());
}

void RestauracaoEmSegundoPlano::ExecutarBackupAgendado() {
    // Nothing starts while a restore is under way or before SetExecucao gave a run.
    if (!emAndamento_ && execucao_)
        execucao_->ExecutarBackupAgendado();
}

void RestauracaoEmSegundoPlano::Cancelar() {
    if (!emAndamento_)
        return;
    // Only raises the flag shared by every request of the current Executar; the main Cancel toggle
    // is shown down until Executar clears it.
    cancelar_ = true;
    indicadores_.MostrarCancelarPrincipal(true);
}

std::optional<restore::TotaisRestauracao>
RestauracaoEmSegundoPlano::Executar(const restore::Catalogo &catalogo,
                                    std::vector<restore::PedidoRestauracao> pedidos) {
    // Both refusals come before any state changes, so a refused call leaves emAndamento_ and
    // cancelar_ as they were.
    if (emAndamento_) {
        Recusar("Restauração recusada: outra restauração está em andamento.");
        return std::nullopt;
    }
    if (execucao_ && execucao_->ExecucaoEmAndamento()) {
        Recusar("Restauração recusada: um backup está em execução.");
        return std::nullopt;
    }
    emAndamento_ = true;
    cancelar_ = false;
    // Lives on this stack frame; the worker and the callbacks capture it by reference, which holds
    // because the thread is joined before Executar returns.
    Andamento andamento;
    for (restore::PedidoRestauracao &pedido : pedidos) {
        pedido.cancelar = &cancelar_;
        // Runs on the worker for each finished file, adding one file and its size under the mutex.
        pedido.aoConcluirArquivo = [&andamento](uint64_t tamanho) {
            std::lock_guard<std::mutex> trava(andamento.mutex);
            ++andamento.arquivos;
            andamento.bytes += tamanho;
        };
    }
    restore::TotaisRestauracao totais;
    std::exception_ptr falha;
    // The restore's log lines are only queued here; relatar writes them to the log on the calling
    // thread.
    const restore::RegistroRestauracao registro = [&andamento](const std::string &mensagem, int nivel) {
        std::lock_guard<std::mutex> trava(andamento.mutex);
        andamento.linhas.emplace_back(mensagem, nivel);
    };
    // The progress is set up as a single entry; each finished file then advances it with
    // IniciarArquivo.
    run::ProgressoExecucao progresso;
    progresso.Iniciar(1, relogio_.Now());
    progresso.IniciarEntrada();
    progresso.IniciarArquivo();
    // How many finished files progresso has already been told about.
    uint64_t mostrados = 0;
    indicadores_.DefinirProgressoGeral(0);
    indicadores_.MostrarProgressoGeral(true);

    // Passes some of the workers' lines to the log (the log's view takes time for each: all of them at once would
    // stop the window) and shows how far they are; true once they have ended and every line is passed on.
    const auto relatar = [&] {
        std::vector<std::pair<std::string, int>> linhas;
        uint64_t arquivos = 0, bytes = 0, totalArquivos = 0, totalBytes = 0;
        bool terminou = false;
        {
            std::unique_lock<std::mutex> trava(andamento.mutex);
            // Waits at most intervalo_ (20 ms by default), then takes at most 32 lines: with 70
            // queued, three reports pass on 32, 32 and 6.
            andamento.fim.wait_for(trava, intervalo_,
                                   [&] { return andamento.terminou || andamento.linhas.size() >= kLinhasPorVez; });
            const size_t n = std::min(andamento.linhas.size(), kLinhasPorVez);
            linhas.assign(std::make_move_iterator(andamento.linhas.begin()),
                          std::make_move_iterator(andamento.linhas.begin() + static_cast<std::ptrdiff_t>(n)));
            andamento.linhas.erase(andamento.linhas.begin(), andamento.linhas.begin() + static_cast<std::ptrdiff_t>(n));
            arquivos = andamento.arquivos;
            bytes = andamento.bytes;
            totalArquivos = andamento.totalArquivos;
            totalBytes = andamento.totalBytes;
            // Ends only when the worker is done and nothing is left queued, so a backlog is still
            // drained after the worker has finished.
            terminou = andamento.terminou && andamento.linhas.empty();
        }
        for (const auto &[mensagem, nivel] : linhas)
            log_.AdicionarLog(mensagem, nivel);
        for (; mostrados < arquivos; ++mostrados)
            progresso.IniciarArquivo();
        // Bytes give the fraction when there are any; otherwise files do; with nothing to restore
        // it reads 100%. E.g. 30 of 120 MB done gives 25%.
        const double fracao = totalBytes > 0      ? double(bytes) / double(totalBytes)
                              : totalArquivos > 0 ? double(arquivos) / double(totalArquivos)
                                                  : 1.0;
        indicadores_.DefinirProgressoGeral(
            progresso.Atualizar(100.0 * fracao, static_cast<int>(totalArquivos), totalBytes));
        indicadores_.DefinirTextoProgresso(progresso.Texto(relogio_.Now()));
        return terminou;
    };

    std::thread trabalhador([&] {
        try {
            uint64_t totalArquivos = 0, totalBytes = 0;
            // Until these totals are stored, reports see zero totals.
            ContarTotais(catalogo, pedidos, totalArquivos, totalBytes);
            {
                std::lock_guard<std::mutex> trava(andamento.mutex);
                andamento.totalArquivos = totalArquivos;
                andamento.totalBytes = totalBytes;
            }
            for (const restore::PedidoRestauracao &pedido : pedidos) {
                // A cancel stops before the next request begins.
                if (cancelar_)
                    break;
                // Restaurar runs outside the lock; only the summing is guarded.
                const restore::TotaisRestauracao parte = restore::Restaurar(catalogo, pedido, registro);
                std::lock_guard<std::mutex> trava(andamento.mutex);
                Somar(totais, parte);
            }
        } catch (...) {
            // The exception is kept for the calling thread; letting it leave the thread function
            // would call std::terminate.
            falha = std::current_exception();
        }
        // Reached after normal completion, a cancel or a throw alike, so the caller's loop always
        // ends.
        std::lock_guard<std::mutex> trava(andamento.mutex);
        andamento.terminou = true;
        andamento.fim.notify_all();
    });
    // The window's events are handled at once and between reports; whatever they throw waits for the workers.
    std::exception_ptr falhaJanela;
    // A throw from the window or from relatar keeps only the first exception and raises the cancel
    // flag, so the worker stops soon and the loop keeps draining until it ends.
    while (true) {
        bool terminou = false;
        try {
            view_.ProcessarEventosPendentes();
            terminou = relatar();
        } catch (...) {
            if (!falhaJanela)
                falhaJanela = std::current_exception();
            cancelar_ = true;
        }
        if (terminou)
            break;
    }
    trabalhador.join();
    indicadores_.MostrarProgressoGeral(false);
    indicadores_.DefinirProgressoGeral(0);
    if (cancelar_) {
        // Left out: the files of a request that was cancelled and of those never begun.
        totais.naoIniciados = andamento.totalArquivos - std::min(andamento.totalArquivos, andamento.arquivos);
        indicadores_.MostrarCancelarPrincipal(false);
    }
    // Both flags are reset before any rethrow, so the next restore is accepted even after a
    // failure.
    emAndamento_ = false;
    cancelar_ = false;
    // When both threads failed, the window's exception is the one rethrown.
    if (falhaJanela)
        std::rethrow_exception(falhaJanela);
    if (falha)
        std::rethrow_exception(falha);
    return totais;
}

// Unreadable archives are logged at level 0; a warning tied to a file gets the file's name in
// front and level 1, one without a file level 0.
void RegistrarProblemasCatalogo(run::RunLog &log, const restore::Catalogo &catalogo) {
    for (const restore::ArquivoIlegivel &ilegivel : catalogo.Ilegiveis())
        log.AdicionarLog("Backup ilegível: " + ilegivel.arquivo + " (" + ilegivel.motivo + ")", 0);
    for (const restore::AvisoArquivo &aviso : catalogo.Avisos())
        log.AdicionarLog("Aviso: " + (aviso.arquivo.empty() ? aviso.aviso : aviso.arquivo + ": " + aviso.aviso),
                         aviso.arquivo.empty() ? 0 : 1);
}

// The restored line is always present; each other count adds its line only when it is not zero, in
// the fixed order below.
std::vector<std::string> LinhasTotaisRestauracao(const restore::TotaisRestauracao &t) {
    std::vector<std::string> linhas{"Restaurados: " + std::to_string(t.restaurados) + " arquivos (" +
                                    run::TextoMegabytes(t.bytes) + " MB)"};
    const std::pair<const char *, uint64_t> demais[] = {
        {"Já no lugar: ", t.jaNoLugar}, {"Mantidos (já existiam): ", t.mantidos},
        {"Recusados: ", t.recusados},   {"Danificados: ", t.danificados},
        {"Erros: ", t.erros},           {"Não restaurados (cancelado): ", t.naoIniciados}};
    for (const auto &[rotulo, quantos] : demais)
        if (quantos > 0)
            linhas.push_back(rotulo + std::to_string(quantos));
    return linhas;
}

} // namespace tarvo::session
