#pragma once
// Helpers of the program's tests: the Qt application object on the offscreen platform, waiting while events
// run, and starting the real program so it can be ended by a signal.
#include <QApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvo::app::testing {

// Created once, on the offscreen platform (or the one TARVO_PLATAFORMA_TESTE names), with a private config folder (the
// autostart entry, the password key).
QApplication &AplicativoDeTeste();
const std::filesystem::path &PastaConfiguracaoDeTeste();

// Waits (without running events) until the log file `log` holds `linha`; false when the time is up.
bool EsperarLinhaNoLog(const std::filesystem::path &log, const std::string &linha, std::chrono::seconds limite);

// Runs events until `condicao` holds or the time is up; returns the condition's last value.
bool EsperarAte(const std::function<bool()> &condicao, std::chrono::milliseconds limite);

// The real program started in `pasta` on the offscreen platform, with output thrown away or, when `saida` is
// given, standard output and errors written to that file; `ambiente` adds or replaces variables ("NOME=valor").
class ProgramaEmExecucao {
public:
    ProgramaEmExecucao(const std::filesystem::path &executavel, const std::filesystem::path &pasta,
                       const std::vector<std::string> &argumentos = {}, const std::vector<std::string> &ambiente = {},
                       const std::filesystem::path &saida = {});
    ~ProgramaEmExecucao();
    void EnviarSinal(int sinal);
    // True once the program has its own handler for `sinal` (a signal sent earlier would end it at once).
    bool CapturaSinal(int sinal) const;
    // The exit code, or -1 when it ended by a signal or did not end in time (it is then killed).
    int Aguardar(std::chrono::seconds limite);

private:
    pid_t pid_ = -1;
};

} // namespace tarvo::app::testing
