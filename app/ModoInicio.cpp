/*
 * Tells an automatic start from a normal one by its first argument.
 */
#include "app/ModoInicio.h"

#include "platform/CodePage.h"

namespace tarvo::app {

bool InicioAutomatico(const std::vector<std::string> &argumentos) {
    return !argumentos.empty() && platform::Utf8ToUpper(argumentos.front()) == "/AUTORUN";
}

} // namespace tarvo::app
