#pragma once
// The usage text of the headless command line (Portuguese, UTF-8).
#include <string>

namespace tarvo::cli {

std::string TextoUso();

} // namespace tarvo::cli
