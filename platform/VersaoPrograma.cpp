#include "platform/VersaoPrograma.h"

#include "platform/Version.h"

namespace tarvo::platform {

namespace {

// A function-local object: a variant may set the version from a static initializer of its own.
std::string &Versao() {
    static std::string versao = kVersaoPrograma;
    return versao;
}

} // namespace

const std::string &VersaoPrograma() {
    return Versao();
}

void DefinirVersaoPrograma(std::string versao) {
    Versao() = std::move(versao);
}

} // namespace tarvo::platform
