#pragma once
// A test server written in Python, run by /usr/bin/python3 on 127.0.0.1: it prints "READY <port>" once it
// listens. Stopped by its process id (SIGTERM, then SIGKILL after 3 s); a test process that dies takes it along.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvo::testing {

class ServidorPython {
public:
    // Runs `script` with `args`; what it writes to stdout and stderr goes to `saida`. Waits up to 15 s for
    // its "READY" line.
    ServidorPython(const std::string &script, const std::vector<std::string> &args, std::filesystem::path saida);
    ~ServidorPython();
    ServidorPython(const ServidorPython &) = delete;
    ServidorPython &operator=(const ServidorPython &) = delete;

    bool Pronto() const { return porta_ > 0; }
    int Porta() const { return porta_; }
    std::string Saida() const; // what the script wrote (for failure messages)

private:
    pid_t pid_ = -1;
    int porta_ = 0;
    std::filesystem::path saida_;
};

} // namespace tarvo::testing
