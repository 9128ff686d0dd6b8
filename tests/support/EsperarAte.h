#pragma once
// Waiting for something another thread or process does: the condition is polled until it holds or the limit
// has passed, so a test waits as long as the thing takes and no longer, and a limit that runs out fails it.
#include <chrono>
#include <ctime>
#include <thread>

namespace tarvo::testing {

// True as soon as `condicao()` holds; false when it still does not after `limite`.
template <class Condicao>
bool EsperarAte(Condicao &&condicao, std::chrono::milliseconds limite,
                std::chrono::microseconds passo = std::chrono::milliseconds(5)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
        if (condicao())
            return true;
        if (std::chrono::steady_clock::now() >= fim)
            return false;
        std::this_thread::sleep_for(passo);
    }
}

// Returns once the wall clock is in a later second than at the call: names stamped to the second (archives, log
// stamps) made from now on differ from those made before.
inline void EsperarProximoSegundo() {
    const std::time_t agora = std::time(nullptr);
    EsperarAte([&] { return std::time(nullptr) != agora; }, std::chrono::seconds(2), std::chrono::milliseconds(10));
}

} // namespace tarvo::testing
