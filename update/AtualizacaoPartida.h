#pragma once
// The update step of the start-up (AtualizarPrograma) as a program with a window runs it, without holding the
// window: the check that asks the information page runs on a thread of its own, and what it has to say (its log
// lines, the download notice, its outcome) waits here until the window's thread takes it (Retirar). The updater
// instance's replacement (local files only), an installed program and a start without a page run at once.
// Destroying the object (the end of the program) interrupts a check in progress within about a second and waits
// for its thread.
#include "update/AtualizarPrograma.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::update {

// The text of the notice shown while an update downloads.
inline constexpr const char *kTextoAvisoAtualizacao = "O programa Tarvo Backup está baixando uma nova atualização...";

// The download notice as it should show now.
struct AvisoDownload {
    bool visivel = false; // shown from the download's start until its end
    std::uint64_t total = 0;
    std::uint64_t recebidos = 0;
};

// What the step had to say since it was last asked.
struct NovidadesAtualizacao {
    std::vector<std::string> linhas; // refusals and failures for the run log, in order
    AvisoDownload aviso;
    // The step's outcome once it has ended; given once.
    std::optional<ResultadoAtualizacao> resultado;
};

class AtualizacaoPartida {
public:
    // `ambiente` without its notice and log, which this object provides.
    explicit AtualizacaoPartida(AmbienteAtualizacao ambiente);
    ~AtualizacaoPartida();
    AtualizacaoPartida(const AtualizacaoPartida &) = delete;
    AtualizacaoPartida &operator=(const AtualizacaoPartida &) = delete;

    // Runs the step. Without a page to ask (or installed, or as the updater instance) it runs here and its
    // outcome is returned and final, its lines waiting in Retirar; otherwise the check goes on in the
    // background (EmAndamento), Continuar is returned, and Retirar gives its outcome once it has ended.
    ResultadoAtualizacao Iniciar();
    // Started in the background, and its outcome not taken yet.
    bool EmAndamento() const { return emAndamento_; }
    // Takes what the step had to say since the last call; may be called from any one thread.
    NovidadesAtualizacao Retirar();

private:
    class Aviso;

    AmbienteAtualizacao ambiente_;
    std::unique_ptr<Aviso> aviso_;
    std::atomic<bool> interromper_{false};
    std::mutex mutex_;
    NovidadesAtualizacao pendentes_; // under mutex_
    std::thread verificacao_;
    bool emAndamento_ = false;
};

} // namespace tarvo::update
