#include "session/VerificacaoEmSegundoPlano.h"

#include <future>

namespace tarvo::session {

zip::TArchiveCheckResult VerificacaoEmSegundoPlano::Verificar(const std::string &arquivo) {
    std::future<zip::TArchiveCheckResult> verificacao =
        std::async(std::launch::async, [this, arquivo] { return interno_.Verificar(arquivo); });
    // The future's destructor would wait as well; the loop keeps the window alive meanwhile, also when a
    // pending event throws.
    while (verificacao.wait_for(intervalo_) != std::future_status::ready) {
        try {
            view_.ProcessarEventosPendentes();
        } catch (...) {
            verificacao.wait();
            throw;
        }
    }
    return verificacao.get();
}

} // namespace tarvo::session
