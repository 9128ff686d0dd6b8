#pragma once
// How the scheduler writes to the run log without depending on it: the program passes a function that calls
// RunLog::AdicionarLog (mensagem, nivel 0..3).
#include <functional>
#include <string_view>

namespace tarvo::schedule {

using Registro = std::function<void(std::string_view mensagem, int nivel)>;

} // namespace tarvo::schedule
