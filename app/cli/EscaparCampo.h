#pragma once
// A value in a tab-separated line of the command line's output: a tab, carriage return or line feed inside it
// is written "\t", "\r" or "\n", so each line stays one record.
#include <string>

namespace tarvo::cli {

std::string EscaparCampo(const std::string &valor);

} // namespace tarvo::cli
