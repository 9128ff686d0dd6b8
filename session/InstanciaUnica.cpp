/*
 * Makes one process per data folder the owner of a lock and a listening Unix socket, and lets
 * later processes pass it a one-line request. Tomar takes the lock and, only if it gets it,
 * replaces the socket file and listens without blocking. Atender accepts one waiting connection
 * per call, checks that the peer has the same user id, reads a line within a deadline and answers
 * "ok\n". Entregar retries connecting until its deadline, sends the line and waits for that
 * answer.
 */
#include "session/InstanciaUnica.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarvo::session {
namespace {

// recv asks for kMaxPedido + 1 bytes, so a line longer than this is seen as soon as it arrives.
constexpr size_t kMaxPedido = 16; // "mostrar\n", "autorun\n"

// The socket's address. A data folder whose path is too long for an address is reached through a descriptor
// of the folder (/proc/self/fd/N/...), which the caller keeps open while it binds or connects.
struct Endereco {
    sockaddr_un sun{};
    int pastaFd = -1;
    ~Endereco() {
        if (pastaFd >= 0)
            ::close(pastaFd);
    }
};

void Preparar(Endereco &e, const std::filesystem::path &pasta) {
    e.sun.sun_family = AF_UNIX;
    std::string caminho = (pasta / InstanciaUnica::kArquivoCanal).string();
    // sun_path must also hold the terminating NUL, hence >=. A longer path goes through the
    // folder's descriptor, for example "/proc/self/fd/7/TarvoBackup.janela.sock".
    if (caminho.size() >= sizeof(e.sun.sun_path)) {
        e.pastaFd = ::open(pasta.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (e.pastaFd < 0)
            throw std::system_error(errno, std::generic_category(), pasta.string());
        caminho = "/proc/self/fd/" + std::to_string(e.pastaFd) + "/" + InstanciaUnica::kArquivoCanal;
    }
    // The copy includes the NUL; the check above guarantees it fits.
    std::memcpy(e.sun.sun_path, caminho.c_str(), caminho.size() + 1);
}

int NovoSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "socket");
    return fd;
}

// Waits until `fd` is ready for `eventos` or the deadline passes.
bool Esperar(int fd, short eventos, std::chrono::steady_clock::time_point prazo) {
    for (;;) {
        // The remaining time is recomputed on every pass, so retries after EINTR never extend the
        // deadline.
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
        if (resta <= 0)
            return false;
        pollfd p{fd, eventos, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(resta));
        if (rc > 0)
            return true;
        // A timeout (rc 0) or EINTR loops back, and the next pass returns false once the deadline
        // has passed.
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

const char *Texto(PedidoInstancia pedido) {
    return pedido == PedidoInstancia::Mostrar ? "mostrar\n" : "autorun\n";
}

} // namespace

InstanciaUnica InstanciaUnica::Tomar(const std::filesystem::path &pasta) {
    platform::FileLock trava = platform::FileLock::TryAcquire(pasta / kArquivoTrava);
    // Not the owner: no socket is made, canal_ is -1 and Atender always returns nullopt.
    if (!trava.Held())
        return InstanciaUnica(std::move(trava), -1);
    Endereco e;
    Preparar(e, pasta);
    // We hold the lock: a socket file left here belongs to a program that has ended. Whatever has the name is
    // removed, never followed (unlink takes a link itself).
    ::unlink(e.sun.sun_path);
    const int fd = NovoSocket();
    // The owner's alone; a connection that comes before the mode is set is still refused by its user id.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&e.sun), sizeof(e.sun)) != 0 ||
        ::chmod(e.sun.sun_path, 0600) != 0 || ::listen(fd, 4) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        // errno is saved because close may overwrite it.
        const int erro = errno;
        ::close(fd);
        throw std::system_error(erro, std::generic_category(), (pasta / kArquivoCanal).string());
    }
    return InstanciaUnica(std::move(trava), fd);
}

InstanciaUnica::InstanciaUnica(InstanciaUnica &&outra) noexcept
    : trava_(std::move(outra.trava_)), canal_(std::exchange(outra.canal_, -1)) {}

InstanciaUnica::~InstanciaUnica() {
    if (canal_ >= 0)
        ::close(canal_);
}

std::optional<PedidoInstancia> InstanciaUnica::Atender(std::string &recusa, std::chrono::milliseconds limite) {
    recusa.clear();
    if (canal_ < 0)
        return std::nullopt;
    // The accepted socket is non-blocking, which is why recv below can report EAGAIN.
    const int cliente = ::accept4(canal_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (cliente < 0)
        return std::nullopt; // nobody waiting (or already gone)
    struct Fechar {
        int fd;
        ~Fechar() { ::close(fd); }
    } fechar{cliente};

    ucred credencial{};
    socklen_t tamanho = sizeof(credencial);
    // A failed credential query is refused as well as a different user id.
    if (::getsockopt(cliente, SOL_SOCKET, SO_PEERCRED, &credencial, &tamanho) != 0 || credencial.uid != ::getuid()) {
        recusa = "pedido de um processo de outro usuário (uid " + std::to_string(credencial.uid) + ")";
        return std::nullopt;
    }
    std::string linha;
    const auto prazo = std::chrono::steady_clock::now() + limite;
    // Reads until a newline arrives. Bytes after the newline stay in linha, so "mostrar\nx"
    // matches neither text and is refused as unknown.
    while (linha.find('\n') == std::string::npos) {
        if (!Esperar(cliente, POLLIN, prazo)) {
            recusa = "o pedido não chegou a tempo";
            return std::nullopt;
        }
        char bloco[kMaxPedido + 1];
        const ssize_t n = ::recv(cliente, bloco, sizeof(bloco), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            recusa = "a conexão terminou antes do pedido";
            return std::nullopt;
        }
        linha.append(bloco, static_cast<size_t>(n));
        // Seventeen bytes without a newline are refused here.
        if (linha.size() > kMaxPedido) {
            recusa = "pedido longo demais";
            return std::nullopt;
        }
    }
    std::optional<PedidoInstancia> pedido;
    if (linha == Texto(PedidoInstancia::Mostrar))
        pedido = PedidoInstancia::Mostrar;
    else if (linha == Texto(PedidoInstancia::Autorun))
        pedido = PedidoInstancia::Autorun;
    if (!pedido) {
        recusa = "pedido desconhecido";
        return std::nullopt;
    }
    ::send(cliente, "ok\n", 3, MSG_NOSIGNAL);
    return pedido;
}

bool InstanciaUnica::Entregar(const std::filesystem::path &pasta, PedidoInstancia pedido,
                              std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    Endereco e;
    Preparar(e, pasta);
    for (;;) {
        // Each attempt makes a new socket; a socket whose connect failed is not reused.
        const int fd = NovoSocket();
        struct Fechar {
            int fd;
            ~Fechar() { ::close(fd); }
        } fechar{fd};
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&e.sun), sizeof(e.sun)) == 0) {
            const std::string texto = Texto(pedido);
            // A partial send counts as failure.
            if (::send(fd, texto.data(), texto.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(texto.size()))
                return false;
            char resposta[4] = {};
            if (!Esperar(fd, POLLIN, prazo))
                return false;
            // The answer must come in a single recv of exactly three bytes.
            return ::recv(fd, resposta, 3, 0) == 3 && std::string(resposta, 3) == "ok\n";
        }
        // The first program may still be starting (holding the lock, not yet listening).
        if (std::chrono::steady_clock::now() >= prazo)
            return false;
        // With the default 10 seconds this allows about 200 tries.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace tarvo::session
