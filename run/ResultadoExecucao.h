#pragma once
// What a run came to, for callers that must tell a complete backup from a missing one (the command line's exit
// code, a script, cron, the jobs' state file). Each flag says that something of its kind happened during the run;
// several can hold, and Prevalecente says which one names the run.
namespace tarvo::run {

// The kinds of trouble of a run, in the order that decides between them when several hold (callers map them by
// this order: keep it).
enum class Ocorrencia { Nenhuma, Erro, ComandoFalhou, Cancelado, DeixadosDeFora };

struct ResultadoExecucao {
    bool erro = false;           // an error ended the run, an archive could not be written, a destination was refused
    bool comandoFalhou = false;  // a waited-for before- or after-command failed or could not be started
    bool cancelado = false;      // the user's cancel took effect
    bool deixadosDeFora = false; // files, or whole entries (source missing or empty), are not in any archive

    bool Sucesso() const { return Prevalecente() == Ocorrencia::Nenhuma; }

    // The one that names the run: an error, then a failed command, then a cancel, then files left out.
    Ocorrencia Prevalecente() const {
        if (erro)
            return Ocorrencia::Erro;
        if (comandoFalhou)
            return Ocorrencia::ComandoFalhou;
        if (cancelado)
            return Ocorrencia::Cancelado;
        if (deixadosDeFora)
            return Ocorrencia::DeixadosDeFora;
        return Ocorrencia::Nenhuma;
    }
};

} // namespace tarvo::run
