#pragma once
// Keeps the user told how the jobs stand. After the start, whenever a run rewrites the jobs' state file (the
// window's own runs and a scheduled --executar alike), and once a minute (a backup grows old by itself), it
// evaluates every job: the job list shows each job's last outcome, the tray icon takes its warning state while
// a job is in trouble, and a balloon names the jobs in trouble at the first check that finds one, then at most
// once a day.
#include "app/IconeBandeja.h"
#include "app/ModeloTrabalhos.h"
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

    int TrabalhosComProblema() const { return problemas_; }
    // The newest run of any job, for the tray's tooltip: "Último backup: <job> – <outcome> (<end>)"; empty
    // before any job has run.
    const std::string &UltimoResumo() const { return ultimo_; }

private:
    std::optional<std::filesystem::file_time_type> EscritaDoEstado() const;

    session::Sessao &sessao_;
    IconeBandeja &bandeja_;
    ModeloTrabalhos &modelo_;
    std::optional<std::filesystem::file_time_type> escritaVista_;
    int tiques_ = 0;
    int problemas_ = 0;
    std::optional<platform::TDateTime> ultimoBalao_;
    std::string ultimoErroLeitura_;
    std::string ultimo_;
};

} // namespace tarvo::app
