/*
 * Runs a catalog read on a thread started by the constructor. The thread stores either the catalog
 * or the exception, then sets pronta_. Resultado and the destructor join first, so catalogo_ and
 * falha_ are read only after the thread has finished.
 */
#include "session/LeituraCatalogo.h"

namespace tarvo::session {

LeituraCatalogo::LeituraCatalogo(std::function<restore::Catalogo()> ler) {
    leitor_ = std::thread([this, ler = std::move(ler)] {
        try {
            catalogo_ = std::make_shared<const restore::Catalogo>(ler());
        } catch (...) {
            falha_ = std::current_exception();
        }
        // Set last, so Pronta turns true only after catalogo_ or falha_ has been stored.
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
