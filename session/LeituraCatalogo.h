#pragma once
// A job's catalog read on a thread of its own: reading the central directories of many archives takes a while,
// and the window must answer meanwhile. The caller asks Pronta now and then (a timer) and then takes the result.
// The destructor waits for a read still under way.
#include "restore/Catalogo.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tarvo::session {

class LeituraCatalogo {
public:
    explicit LeituraCatalogo(std::function<restore::Catalogo()> ler);
    ~LeituraCatalogo();
    LeituraCatalogo(const LeituraCatalogo &) = delete;
    LeituraCatalogo &operator=(const LeituraCatalogo &) = delete;

    bool Pronta() const { return pronta_.load(); }
    // The catalog, once ready (waits for it otherwise); throws what the read threw.
    std::shared_ptr<const restore::Catalogo> Resultado();

private:
    std::shared_ptr<const restore::Catalogo> catalogo_;
    std::exception_ptr falha_;
    std::atomic<bool> pronta_{false};
    std::thread leitor_;
};

} // namespace tarvo::session
