#pragma once
// Whether a stored name may be written below a target folder, and the path it takes there. A name from an
// archive is outside input: an absolute name, a ".." or "." step, an empty step or a NUL byte would put a file
// somewhere else than below the target, and is refused. The full-width reverse solidus that the archiver
// stores in place of a backslash (readers of DOS-made archives take a backslash for a separator) becomes the
// backslash again.
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::restore {

struct NomeRestauravel {
    std::vector<std::string> partes; // the folders, then the file (or the last folder)
    bool pasta = false;              // the name ends with '/'
    std::string motivo;              // why it is refused; empty when it is not
    bool Recusado() const { return !motivo.empty(); }
};

NomeRestauravel AnalisarNome(std::string_view nomeGuardado);

// The stored name as it is restored (stand-ins back to backslashes), for matching what a person typed.
std::string NomeOriginal(std::string_view nomeGuardado);

} // namespace tarvo::restore
