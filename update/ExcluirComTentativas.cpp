/*
 * Deletes with bounded retries, rechecking existence before each attempt.
 */
#include "update/ExcluirComTentativas.h"

#include <thread>

namespace fs = std::filesystem;

namespace tarvo::update {

bool ExcluirComTentativas(const fs::path &arquivo, int tentativas, std::chrono::milliseconds intervalo,
                          const std::atomic<bool> *interromper) {
    for (int i = 0;; ++i) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(arquivo, ec)))
            return true;
        if (i >= tentativas || (interromper && interromper->load()))
            return false;
        // The first deletion is immediate and only later ones wait. With tentativas=3 there are
        // three deletions and two waits before the final check returns false.
        if (i > 0)
            std::this_thread::sleep_for(intervalo);
        fs::remove(arquivo, ec);
    }
}

} // namespace tarvo::update
