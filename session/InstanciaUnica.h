#pragma once
// One program per data folder. The first start takes an exclusive lock on "TarvoBackup.janela.lock" in the
// data folder and listens on a Unix-domain socket beside it ("TarvoBackup.janela.sock"); a later start with
// the same data folder finds the lock held, hands its request to the first over the socket and ends, so that
// one set of data files never has two tray icons and two schedulers.
//
// Contract:
//   - The lock is released by the kernel when the first program ends in any way; the socket file it leaves is
//     replaced by the next first program (only the lock holder ever binds or removes it).
//   - The socket file is the owner's alone (0600), and a request is accepted only from a process of the same
//     user (SO_PEERCRED). A request is one short line, "mostrar" or "autorun"; anything else, a longer line,
//     or a line that does not arrive within Atender's time limit is refused with a reason for the log.
//   - No threads: the owner of the first instance watches Descritor() for readability (the window with a
//     socket notifier) and calls Atender each time.
#include "platform/FileLock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvo::session {

enum class PedidoInstancia { Mostrar, Autorun };

class InstanciaUnica {
public:
    inline static constexpr const char *kArquivoTrava = "TarvoBackup.janela.lock";
    inline static constexpr const char *kArquivoCanal = "TarvoBackup.janela.sock";

    // Tries to become the data folder's program. Raises std::system_error when the lock file or the socket
    // cannot be made.
    static InstanciaUnica Tomar(const std::filesystem::path &pasta);

    InstanciaUnica(InstanciaUnica &&outra) noexcept;
    InstanciaUnica &operator=(InstanciaUnica &&) = delete;
    InstanciaUnica(const InstanciaUnica &) = delete;
    ~InstanciaUnica();

    // True: this is the data folder's program. False: another one runs there (hand the request to it).
    bool Primeira() const { return trava_.Held(); }
    // The listening socket (Primeira only), readable when a later start connects.
    int Descritor() const { return canal_; }

    // What a connection waiting on the socket asked for; nullopt with `recusa` saying why when refused (or
    // empty when nobody was waiting). Waits at most `limite` for the request's line.
    std::optional<PedidoInstancia> Atender(std::string &recusa,
                                           std::chrono::milliseconds limite = std::chrono::milliseconds(500));

    // A later start: hands `pedido` to the data folder's program, trying for up to `limite` while that one is
    // still starting. True when it confirmed the request.
    static bool Entregar(const std::filesystem::path &pasta, PedidoInstancia pedido,
                         std::chrono::milliseconds limite = std::chrono::milliseconds(10000));

private:
    InstanciaUnica(platform::FileLock trava, int canal) : trava_(std::move(trava)), canal_(canal) {}

    platform::FileLock trava_;
    int canal_ = -1;
};

} // namespace tarvo::session
