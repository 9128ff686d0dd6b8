/*
 * Logs a failure at level 0: the banner, a file line only when one is named, then the message.
 */
#include "run/RegistroFalha.h"

namespace tarvo::run {

void RegistrarFalha(RunLog &log, const std::string &mensagem, const std::string &arquivo) {
    log.AdicionarLog(kOcorreuErro, 0);
    if (!arquivo.empty())
        log.AdicionarLog("Arquivo: " + arquivo, 0);
    log.AdicionarLog("Mensagem: " + mensagem, 0);
}

} // namespace tarvo::run
