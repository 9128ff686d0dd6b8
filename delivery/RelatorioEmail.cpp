/*
 * Builds the report body from the stored comment and the run log's text, keeps it in a buffer that
 * signals its changes, and mails it through the SMTP client, turning every outcome into log lines.
 */
#include "delivery/RelatorioEmail.h"

#include "run/RunLog.h"

namespace tarvo::delivery {
namespace {

constexpr char kCR = '\r';
constexpr const char *kSeparador = "___________________________________"; // 35 underscores

} // namespace

std::string ComporCorpoEmail(const std::string &comentario, const std::string &textoLog) {
    std::string corpo = "Comentários:";
    corpo += kCR;
    corpo += comentario;
    corpo += kCR;
    corpo += kSeparador;
    corpo += kCR;
    corpo += textoLog;
    return corpo;
}

RelatorioEmail::RelatorioEmail(run::RunLog &log, ClienteSmtp &cliente,
                               std::function<ConfiguracaoEmail()> lerConfiguracao)
    : log_(log), cliente_(cliente), lerConfiguracao_(std::move(lerConfiguracao)) {}

std::string RelatorioEmail::MontarCorpoEmail() {
    std::string novo = ComporCorpoEmail(lerConfiguracao_().comentario, log_.Texto());
    // The callback fires only when the body differs from the buffer, so rebuilding from an
    // unchanged log does not trigger it.
    if (novo != corpo_) {
        corpo_ = std::move(novo);
        if (AoMudarCorpo)
            AoMudarCorpo();
    }
    return corpo_;
}

void RelatorioEmail::EnviarRelatorioEmail() {
    bool enviado = false;
    try {
        const std::string corpo = MontarCorpoEmail();
        log_.AdicionarLog("Enviando relatório pelo e-mail.", 0);
        const ConfiguracaoEmail config = lerConfiguracao_();
        // The settings are read again here, so the recipients and subject come from this read,
        // while the comment came from the read inside MontarCorpoEmail.
        enviado = cliente_.EnviarEmail(config, config.destinatarios, config.assunto, corpo);
    } catch (const std::exception &e) {
        // The port text that is not a number, or settings that cannot be read: still only log lines.
        log_.AdicionarLog(e.what(), 0);
    }
    // If anything threw, enviado is still false, so the error line follows the exception's text.
    log_.AdicionarLog(enviado ? "email enviado com sucesso." : "erro no envio do e-mail!", 1);
}

} // namespace tarvo::delivery
