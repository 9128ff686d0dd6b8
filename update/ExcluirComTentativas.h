#pragma once
// Deleting a file that another process may still hold for a moment: retried a bounded number of times.
#include <atomic>
#include <chrono>
#include <filesystem>

namespace tarvo::update {

// While `arquivo` exists (a dangling link counts), deletes it, at most `tentativas` times `intervalo` apart.
// True when it is gone. A set `interromper` (the end of the program) stops the retries at once.
bool ExcluirComTentativas(const std::filesystem::path &arquivo, int tentativas, std::chrono::milliseconds intervalo,
                          const std::atomic<bool> *interromper = nullptr);

} // namespace tarvo::update
