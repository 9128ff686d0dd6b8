#pragma once
// What a run came to, for callers that must tell a complete backup from a missing one (the command line's exit
// code, a script, cron). Each flag says that something of its kind happened during the run; several can hold.
namespace tarvo::run {

struct ResultadoExecucao {
    bool erro = false;           // an error ended the run, an archive could not be written, a destination was refused
    bool comandoFalhou = false;  // a waited-for before- or after-command failed or could not be started
    bool cancelado = false;      // the user's cancel took effect
    bool deixadosDeFora = false; // files, or whole entries (source missing or empty), are not in any archive

    bool Sucesso() const { return !erro && !comandoFalhou && !cancelado && !deixadosDeFora; }
};

} // namespace tarvo::run
