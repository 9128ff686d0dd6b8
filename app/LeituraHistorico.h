#pragma once
// The earlier runs for the log view's "Histórico": the end of the log's history files (the previous one, then
// the current one), newest at the end, read with a bound on the bytes (the files lie in a folder other programs
// can write) and decoded from the log's Windows-1252.
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvo::app {

inline constexpr uint64_t kMaxBytesHistorico = 1u << 20;

// At most `limite` bytes from the end of the history of `arquivoLog` ("TarvoBackup.log"), starting at a whole
// line, in UTF-8 with LF line ends; empty when there is no history.
std::string LerHistorico(const std::filesystem::path &arquivoLog, uint64_t limite = kMaxBytesHistorico);

} // namespace tarvo::app
