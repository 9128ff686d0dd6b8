#pragma once
// The recipients text of the report: one address or several separated by commas, in the address-list form of
// RFC 5322 ("a@x.com, João <b@y.com>, \"Silva, Ana\" <c@z.com>", groups "Equipe: d@w.com, e@w.com;",
// comments in parentheses).
#include <string>
#include <vector>

namespace tarvo::delivery {

struct EnderecoEmail {
    std::string nome;     // display name, unquoted, UTF-8; empty when none
    std::string endereco; // addr-spec: local@domain
};

// Parses the list; empty items are skipped. Throws std::invalid_argument for an address that could change the
// SMTP conversation (control characters, blanks, angle brackets) or an unbalanced quote or bracket.
std::vector<EnderecoEmail> LerListaEnderecos(const std::string &texto);

// Checks one bare address (the sender); throws std::invalid_argument as above.
void ValidarEndereco(const std::string &endereco);

} // namespace tarvo::delivery
