#pragma once
// Copying a file's content byte for byte.
#include <string>

namespace tarvo::platform {

// Copies the content of `origem` to `destino` (replaced when it exists); attributes and times are not copied.
// Throws std::runtime_error when either file cannot be opened or written.
void CopiarArquivo(const std::string &origem, const std::string &destino);

} // namespace tarvo::platform
