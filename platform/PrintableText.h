#pragma once
// Text from outside the program (file and entry names, a server's words, a configuration value) made safe for a
// terminal and a log: every control character (C0, DEL, C1) and every byte that is not part of valid UTF-8 is
// written as an escape, so nothing it holds can move a cursor, recolour a terminal or split a log line.
// Tab, carriage return and line feed become \t, \r and \n; other bytes \xNN; C1 code points \u00NN. Everything
// else, backslashes included, is kept as it is.
#include <string>
#include <string_view>

namespace tarvo::platform {

std::string PrintableText(std::string_view text);

} // namespace tarvo::platform
