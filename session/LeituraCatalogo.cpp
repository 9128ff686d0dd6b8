#include "session/LeituraCatalogo.h"

namespace tarvo::session {

LeituraCatalogo::LeituraCatalogo(std::vector<restore::PontoBackup> pontos) {
    leitor_ = std::thread([this, pontos = std::move(pontos)]() mutable {
        try {
            catalogo_ = std::make_shared<const restore::Catalogo>(restore::Catalogo::Ler(std::move(pontos)));
        } catch (...) {
            falha_ = std::current_exception();
        }
        pronta_ = true;
    });
}

LeituraCatalogo::~LeituraCatalogo() {
    if (leitor_.joinable())
        leitor_.join();
}

std::shared_ptr<const restore::Catalogo> LeituraCatalogo::Resultado() {
    if (leitor_.joinable())
        leitor_.join();
    if (falha_)
        std::rethrow_exception(falha_);
    return catalogo_;
}

} // namespace tarvo::session
