#pragma once
// The e-mail report: the run log's whole text, under the user's comment, mailed to the configured recipients.
#include "delivery/ClienteSmtp.h"
#include "delivery/ConfiguracaoEntregas.h"

#include <functional>
#include <string>

namespace tarvo::run {
class RunLog;
}

namespace tarvo::delivery {

class RelatorioEmail {
public:
    // `lerConfiguracao` reads the settings record at the moment of each build and send.
    RelatorioEmail(run::RunLog &log, ClienteSmtp &cliente, std::function<ConfiguracaoEmail()> lerConfiguracao);

    // The report body, kept in the report-body buffer: "Comentários:", CR, the comment as stored, CR, 35
    // underscores, CR, then the log's whole text (its lines ended by CR LF). CR is a lone carriage return.
    std::string MontarCorpoEmail();

    // Builds the body, logs "Enviando relatório pelo e-mail." (level 0), sends, and logs the outcome
    // (level 1). Nothing escapes: every failure ends as log lines.
    void EnviarRelatorioEmail();

    // The report-body buffer (not shown anywhere).
    const std::string &Corpo() const { return corpo_; }

    // Called after every change of the buffer; the window rewrites the log file from it (with the log's text,
    // not the body's).
    std::function<void()> AoMudarCorpo;

private:
    run::RunLog &log_;
    ClienteSmtp &cliente_;
    std::function<ConfiguracaoEmail()> lerConfiguracao_;
    std::string corpo_;
};

// The body itself, from the comment and the log's text.
std::string ComporCorpoEmail(const std::string &comentario, const std::string &textoLog);

} // namespace tarvo::delivery
