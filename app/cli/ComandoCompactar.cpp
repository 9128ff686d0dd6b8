// --compactar is not part of this build yet: it says so and fails instead of pretending to work.
#include "app/cli/ComandosHeadless.h"

#include <ostream>

namespace tarvo::cli {

int ComandoCompactar(const Argumentos&, std::ostream&, std::ostream& err) {
    err << "--compactar: comando ainda não disponível nesta versão\n";
    return 1;
}

} // namespace tarvo::cli
