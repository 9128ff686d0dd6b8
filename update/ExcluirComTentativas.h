#pragma once
// Deleting a file that another process may still hold for a moment: retried a bounded number of times.
#include <chrono>
#include <filesystem>

namespace tarvo::update {

// While `arquivo` exists (a dangling link counts), deletes it, at most `tentativas` times `intervalo` apart.
// True when it is gone.
bool ExcluirComTentativas(const std::filesystem::path &arquivo, int tentativas, std::chrono::milliseconds intervalo);

} // namespace tarvo::update
