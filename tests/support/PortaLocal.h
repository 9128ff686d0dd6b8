#pragma once
// A TCP port on 127.0.0.1 for peers that say nothing: one that takes connections (the kernel completes them)
// and never answers, or one bound but not listening, which refuses them. Closed with the object.
#include <string>

namespace tarvo::testing {

// A port on 127.0.0.1 where nothing listens now (bound, then released): free for a peer to take, and a
// connection to it is refused.
int PortaSemNinguem();

class PortaLocal {
public:
    enum class Modo { Muda, Recusa };
    explicit PortaLocal(Modo modo);
    ~PortaLocal();
    PortaLocal(const PortaLocal &) = delete;
    PortaLocal &operator=(const PortaLocal &) = delete;

    bool Pronta() const { return porta_ > 0; }
    int Porta() const { return porta_; }
    std::string Endereco(const std::string &esquema, const std::string &caminho = "") const;

private:
    int fd_ = -1;
    int porta_ = 0;
};

} // namespace tarvo::testing
