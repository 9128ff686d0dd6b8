#pragma once
// A value in a tab-separated line (the command line's output, the runs' record): a tab, carriage return or line
// feed inside it is written "\t", "\r" or "\n", so each line stays one record. Where the text must be read back,
// a backslash is written "\\" too.
#include <string>

namespace tarvo::run {

std::string EscaparCampo(const std::string &valor, bool barraInvertida = false);

} // namespace tarvo::run
