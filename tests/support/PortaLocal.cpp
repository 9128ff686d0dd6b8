/*
 * Holds a loopback TCP socket bound to a port the kernel picks, listening only in Muda mode, and
 * closes it on destruction.
 */
#include "support/PortaLocal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::testing {

int PortaSemNinguem() {
    // The socket is closed when porta goes out of scope, so the returned port is free again; it is
    // 0 if setup failed.
    const PortaLocal porta(PortaLocal::Modo::Recusa);
    return porta.Porta();
}

PortaLocal::PortaLocal(Modo modo) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    // The zeroed port lets bind choose a free one, which getsockname reads back. On any failure
    // porta_ stays 0, so Pronta is false.
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco) != 0 ||
        (modo == Modo::Muda && ::listen(fd_, 8) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&endereco), &tamanho) != 0)
        return;
    porta_ = ntohs(endereco.sin_port);
}

PortaLocal::~PortaLocal() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string PortaLocal::Endereco(const std::string &esquema, const std::string &caminho) const {
    return esquema + "://127.0.0.1:" + std::to_string(porta_) + "/" + caminho;
}

} // namespace tarvo::testing
