// Dispatch of the headless command line. It runs before any window object exists, so these commands work
// on a machine without a display.
#include "app/cli/ComandosHeadless.h"
#include "app/cli/TextoUso.h"
#include "platform/PrintableText.h"

#include <charconv>
#include <iostream>
#include <string_view>

namespace tarvo::cli {
namespace {

using Comando = int (*)(const Argumentos &, std::ostream &, std::ostream &);

struct EntradaComando {
    std::string_view nome;
    Comando executar;
};

constexpr EntradaComando kComandos[] = {
    {"--listar", ComandoListar},       {"--executar", ComandoExecutar}, {"--compactar", ComandoCompactar},
    {"--verificar", ComandoVerificar}, {"--estado", ComandoEstado},     {"--servico", ComandoServico},
    {"--backups", ComandoBackups},     {"--versoes", ComandoVersoes},   {"--restaurar", ComandoRestaurar},
    {"--ajuda", ComandoAjuda},
};

} // namespace

bool LerIdTrabalho(const std::string &texto, int32_t &id) {
    const char *fim = texto.data() + texto.size();
    auto [p, ec] = std::from_chars(texto.data(), fim, id);
    return ec == std::errc() && p == fim;
}

bool ExecutarComandoHeadless(int argc, char **argv, int &exitCode) {
    if (argc < 2 || argv[1] == nullptr)
        return false;
    const std::string_view primeiro = argv[1];
    // A window start takes no "--" words ("/AUTORUN" or nothing); anything else beginning with "--" is ours.
    if (primeiro.substr(0, 2) != "--")
        return false;
    const Argumentos resto(argv + 2, argv + argc);
    for (const auto &comando : kComandos) {
        if (primeiro == comando.nome) {
            exitCode = comando.executar(resto, std::cout, std::cerr);
            std::cout.flush();
            return true;
        }
    }
    std::cerr << "Comando desconhecido: " << platform::PrintableText(primeiro) << "\n\n" << TextoUso();
    exitCode = 2;
    return true;
}

} // namespace tarvo::cli
