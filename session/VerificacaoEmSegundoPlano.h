#pragma once
// The check of a written archive, read back on a thread of its own while the run's thread keeps letting the
// window process its events: a check of a large archive takes seconds, and the window must repaint and answer
// the person (and the Cancel toggles) all that time.
//
// Contract: Verificar returns what the inner check returned (or throws what it threw); the inner check runs on
// another thread and must touch nothing but the file it reads. The view's ProcessarEventosPendentes is called
// from the calling thread at least every `intervalo` until the check has ended.
#include "run/RunView.h"
#include "run/VerificacaoArquivo.h"

#include <chrono>

namespace tarvo::session {

class VerificacaoEmSegundoPlano final : public run::VerificadorArquivo {
public:
    VerificacaoEmSegundoPlano(run::VerificadorArquivo &interno, run::RunView &view,
                              std::chrono::milliseconds intervalo = std::chrono::milliseconds(20))
        : interno_(interno), view_(view), intervalo_(intervalo) {}

    zip::ArchiveCheckResult Verificar(const std::string &arquivo) override;
    zip::ArchiveCheckResult Verificar(const std::string &arquivo,
                                      const std::vector<zip::TCopiedEntry> &copiadas) override;

private:
    run::VerificadorArquivo &interno_;
    run::RunView &view_;
    std::chrono::milliseconds intervalo_;
};

} // namespace tarvo::session
