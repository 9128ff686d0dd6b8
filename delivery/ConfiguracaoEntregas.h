#pragma once
// The settings record's delivery fields, read at the moment of each send (the settings may change between
// runs). Passwords are plain here: they are kept protected only in the settings file.
#include <string>

namespace tarvo::store {
class Table;
}

namespace tarvo::delivery {

struct ConfiguracaoEmail {
    std::string destinatarios; // emailDestin
    std::string remetente;     // emailRemet
    std::string assunto;       // emailAssunto
    std::string comentario;    // emailTexto
    std::string host;          // smtpHost
    std::string porta;         // smtpPorta as entered ("" when empty)
    std::string usuario;       // smtpUsuario
    std::string senha;         // smtpSenha
};

struct ConfiguracaoFtp {
    std::string host;      // ftpHost
    std::string porta;     // ftpPorta, decimal digits
    std::string usuario;   // ftpUsuario
    std::string senha;     // ftpSenha
    std::string diretorio; // ftpHostDir
};

// Read from the settings table's current row (dsConfig).
ConfiguracaoEmail LerConfiguracaoEmail(const store::Table &config);
ConfiguracaoFtp LerConfiguracaoFtp(const store::Table &config);

} // namespace tarvo::delivery
