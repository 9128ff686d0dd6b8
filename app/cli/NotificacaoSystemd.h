#pragma once
// What the service tells systemd through its readiness protocol (sd_notify, libsystemd): READY=1 once it
// watches the schedule, STATUS= what it is doing, STOPPING=1 when it ends. Without NOTIFY_SOCKET (not started
// by systemd) every call does nothing.
#include <string>

namespace tarvo::cli {

class NotificacaoSystemd {
public:
    void Pronto();
    void Encerrando();
    // Sends STATUS= only when the text differs from the last one sent; line breaks become blanks.
    void Situacao(const std::string &texto);

private:
    std::string ultimaSituacao_;
};

} // namespace tarvo::cli
