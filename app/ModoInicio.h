#pragma once
// The start mode: only the first argument counts; upper-cased it must equal "/AUTORUN" for an automatic
// start (at logon: hidden in the tray, no wizard). Anything else is a normal start.
#include <string>
#include <vector>

namespace tarvo::app {

bool InicioAutomatico(const std::vector<std::string> &argumentos);

} // namespace tarvo::app
