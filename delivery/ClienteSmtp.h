#pragma once
// The SMTP client of the e-mail report: one message per call, one connection per call, closed (QUIT) at the
// end whatever happened. A send has a total time scaled to the message and a stall limit, and a cancel (the end
// of the program) ends it within moments.
//
// Security: STARTTLS is used whenever the server offers it, and port 465 speaks TLS from the first byte; the
// server's certificate is always verified, and a failed verification fails the send (no fall back to the
// clear). A server without TLS still gets the mail in the clear, as it always did. Authentication: AUTH LOGIN
// when the server lists LOGIN and a user is set; a server that lists other mechanisms but not LOGIN gets one
// of those (libcurl's choice) instead of an unauthenticated send; a server that lists none gets no AUTH.
#include "delivery/ConfiguracaoEntregas.h"
#include "delivery/SessaoCurl.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::run {
class RunLog;
}

namespace tarvo::delivery {

// The port text is not a number: the one failure that leaves EnviarEmail as an error.
class PortaInvalida : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class ClienteSmtp {
public:
    // `processarEventos` lets the window handle its pending events while the client waits for the server.
    ClienteSmtp(run::RunLog &log, std::function<void()> processarEventos);

    // The cancel check, asked between network waits (a cancelled send is a failed one).
    void SetCancelamento(Cancelamento cancelado) { cancelado_ = std::move(cancelado); }
    // Time bounds of a send (what it moves is the message).
    void DefinirLimites(const LimitesRede &limites) { limites_ = limites; }

    // Sends one message to `destinatarios` (an RFC 5322 address list) through the configured server.
    // True when the server accepted it; false on any failure, whose text has gone to the log at level 0.
    // Throws PortaInvalida, before any connection, when the port text is neither empty nor a number.
    bool EnviarEmail(const ConfiguracaoEmail &config, const std::string &destinatarios, const std::string &assunto,
                     const std::string &corpo);

    // The port of the next send when the port text is empty: 25 until a port is set, then the last one.
    int Porta() const { return porta_; }

private:
    bool Tentar(const ConfiguracaoEmail &config, const std::string &mensagem, const std::vector<std::string> &rcpt,
                bool somenteLogin, bool &loginNaoOferecido);

    run::RunLog &log_;
    std::function<void()> processarEventos_;
    Cancelamento cancelado_;
    LimitesRede limites_;
    int porta_ = 25;
};

// Converts a port text as the report does: decimal digits (blanks around them allowed); throws PortaInvalida.
int ConverterPorta(const std::string &texto);

} // namespace tarvo::delivery
