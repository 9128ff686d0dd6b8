#pragma once
// Keeps the user told how the jobs stand, as run::AvisoProblemas decides: the job list shows each job's last
// outcome, the tray icon takes its warning state while a job is in trouble, and the balloon comes when due.
#include "app/IconeBandeja.h"
#include "app/ModeloTrabalhos.h"
#include "run/AvisoProblemas.h"
#include "session/Sessao.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::app {

class AvisoSituacao {
public:
    AvisoSituacao(session::Sessao &sessao, IconeBandeja &bandeja, ModeloTrabalhos &modelo);

    // Evaluates every job now.
    void Verificar();
    // The window's one-second tick: evaluates again when the state file changed or a minute went by.
    void Tique();

    // The newest run of any job, for the tray's tooltip: "Último backup: <job> – <outcome> (<end>)"; empty
    // before any job has run.
    const std::string &UltimoResumo() const { return ultimo_; }

private:
    std::optional<std::filesystem::file_time_type> EscritaDoEstado() const;

    session::Sessao &sessao_;
    IconeBandeja &bandeja_;
    ModeloTrabalhos &modelo_;
    run::AvisoProblemas aviso_;
    std::string ultimoErroLeitura_;
    std::string ultimo_;
};

} // namespace tarvo::app
