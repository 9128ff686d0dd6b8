#pragma once
// The report message in RFC 5322 form. Headers: Date, From (the sender address without a display name),
// Sender (display name and the installation's default sender), To (every recipient), Subject, X-Priority 1,
// and the MIME headers that carry a UTF-8 body; no mailer header, no attachment. Non-ASCII names and the subject
// are RFC 2047 encoded words; the body goes in Base64, so its bytes (lone carriage returns included) arrive
// exactly as given.
#include "delivery/EnderecosEmail.h"

#include <ctime>
#include <string>
#include <vector>

namespace tarvo::delivery {

// The Sender header's display name.
inline constexpr const char *kNomeRemetentePadrao = "Zorv Backup";

struct MensagemEmail {
    std::string remetente;                    // From, bare address
    std::string enderecoSender;               // Sender address (shown with kNomeRemetentePadrao)
    std::vector<EnderecoEmail> destinatarios; // To, and one RCPT TO each
    std::string assunto;
    std::string corpo;
    std::time_t data = 0;
};

// The whole message, lines ended by CR LF.
std::string MontarMensagem(const MensagemEmail &mensagem);

// Pieces, exposed for their own checks.
std::string CodificarPalavra(const std::string &texto);       // RFC 2047 when needed, else the text
std::string DataRfc5322(std::time_t quando);                  // "Tue, 15 Dec 2026 02:02:09 -0300"
std::string Base64(const std::string &bytes, size_t largura); // lines of `largura` characters, CR LF between

// The installation's default sender address (a setting of the build).
std::string RemetentePadrao();

} // namespace tarvo::delivery
