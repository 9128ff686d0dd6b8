#pragma once
// What the kernel shows of a running process (/proc/<pid>): the file it runs and what it does with a signal. A
// test waits on these (EsperarAte) instead of guessing how long a start takes.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tarvo::testing {

// The file the process runs (empty when it is gone); after a fork it is the parent's until the exec.
inline std::filesystem::path ProgramaDoProcesso(pid_t pid) {
    std::error_code erro;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", erro);
}

// True once the process runs `arquivo` (a file that still has that name).
inline bool ProcessoExecuta(pid_t pid, const std::filesystem::path &arquivo) {
    std::error_code erro;
    const std::filesystem::path esperado = std::filesystem::canonical(arquivo, erro);
    return !erro && ProgramaDoProcesso(pid) == esperado;
}

// True when the mask `campo` ("SigCgt:" caught, "SigIgn:" ignored) of the process holds `sinal`.
inline bool MascaraDeSinaisTem(pid_t pid, const std::string &campo, int sinal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string linha; std::getline(status, linha);)
        if (linha.rfind(campo, 0) == 0)
            return (std::stoull(linha.substr(campo.size()), nullptr, 16) >> (sinal - 1)) & 1;
    return false;
}

inline bool ProcessoTrataSinal(pid_t pid, int sinal) {
    return MascaraDeSinaisTem(pid, "SigCgt:", sinal);
}
inline bool ProcessoIgnoraSinal(pid_t pid, int sinal) {
    return MascaraDeSinaisTem(pid, "SigIgn:", sinal);
}

} // namespace tarvo::testing
