#include "session/VerificacaoEmSegundoPlano.h"

#include <future>

namespace tarvo::session {

zip::ArchiveCheckResult VerificacaoEmSegundoPlano::Verificar(const std::string &arquivo) {
    return Verificar(arquivo, {});
}

zip::ArchiveCheckResult VerificacaoEmSegundoPlano::Verificar(const std::string &arquivo,
                                                             const std::vector<zip::TCopiedEntry> &copiadas) {
    std::future<zip::ArchiveCheckResult> verificacao = std::async(std::launch::async, [this, arquivo, copiadas] {
        return copiadas.empty() ? interno_.Verificar(arquivo) : interno_.Verificar(arquivo, copiadas);
    });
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
