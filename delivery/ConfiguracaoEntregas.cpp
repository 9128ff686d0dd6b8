/*
 * Copies the delivery fields of the settings table's current row into the e-mail and FTP records.
 * Null fields become empty strings, and passwords still stored in protected form are opened.
 */
#include "delivery/ConfiguracaoEntregas.h"

#include "platform/SecretBox.h"
#include "store/Table.h"

namespace tarvo::delivery {
namespace {

// A null field reads as an empty string, so callers get text in every case.
std::string Texto(const store::Table &t, const char *campo) {
    return t.IsNull(campo) ? std::string() : t.AsString(campo);
}

// The table normally hands out the plain password; a value still in its protected form is opened here.
std::string Senha(const store::Table &t, const char *campo) {
    // A value the platform does not see as protected is returned as stored.
    std::string valor = Texto(t, campo);
    return platform::IsProtectedSecret(valor) ? platform::UnprotectSecret(valor) : valor;
}

} // namespace

ConfiguracaoEmail LerConfiguracaoEmail(const store::Table &config) {
    ConfiguracaoEmail c;
    c.destinatarios = Texto(config, "emailDestin");
    c.remetente = Texto(config, "emailRemet");
    c.assunto = Texto(config, "emailAssunto");
    c.comentario = Texto(config, "emailTexto");
    c.host = Texto(config, "smtpHost");
    c.porta = Texto(config, "smtpPorta");
    c.usuario = Texto(config, "smtpUsuario");
    c.senha = Senha(config, "smtpSenha");
    return c;
}

ConfiguracaoFtp LerConfiguracaoFtp(const store::Table &config) {
    ConfiguracaoFtp c;
    c.host = Texto(config, "ftpHost");
    c.porta = Texto(config, "ftpPorta");
    c.usuario = Texto(config, "ftpUsuario");
    c.senha = Senha(config, "ftpSenha");
    c.diretorio = Texto(config, "ftpHostDir");
    return c;
}

} // namespace tarvo::delivery
