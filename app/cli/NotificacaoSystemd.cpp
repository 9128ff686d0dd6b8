/*
 * Sends systemd the ready, stopping and status messages through sd_notify. A status is sent only
 * when its text differs from the last one sent, with line breaks turned into spaces.
 */
#include "app/cli/NotificacaoSystemd.h"

#include <algorithm>
#include <systemd/sd-daemon.h>

namespace tarvo::cli {

void NotificacaoSystemd::Pronto() {
    sd_notify(0, "READY=1");
}

void NotificacaoSystemd::Encerrando() {
    sd_notify(0, "STOPPING=1");
}

void NotificacaoSystemd::Situacao(const std::string &texto) {
    if (texto == ultimaSituacao_)
        return;
    ultimaSituacao_ = texto;
    std::string linha = texto;
    std::replace_if(
        linha.begin(), linha.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    sd_notify(0, ("STATUS=" + linha).c_str());
}

} // namespace tarvo::cli
