// --executar ID: a manual run of one job, exactly as "Iniciar" does it, on the terminal. Ctrl+C or SIGTERM
// during the run is the run's cancel request.
#include "app/cli/CodigoSaida.h"
#include "app/cli/ComandosHeadless.h"
#include "app/cli/SessaoTerminal.h"

#include <ostream>

namespace tarvo::cli {

int ComandoExecutar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    int32_t id = 0;
    if (args.size() != 1 || !LerIdTrabalho(args[0], id)) {
        err << "Uso: TarvoBackup --executar ID\n";
        return kSaidaUso;
    }
    SessaoTerminal terminal(out, err);
    if (!terminal.Criar() || !terminal.Iniciar())
        return kSaidaErro;
    PedidoInterrupcao interrupcao;
    terminal.View().SetAoProcessarEventos([&] { terminal.AtenderEventos(interrupcao); });
    std::optional<run::ResultadoExecucao> resultado = terminal.Sessao().ExecutarTrabalho(id);
    if (!resultado) {
        err << "Trabalho " << id << " não encontrado.\n";
        return kSaidaUso;
    }
    if (!terminal.Encerrar())
        resultado->erro = true;
    return CodigoSaida(*resultado);
}

} // namespace tarvo::cli
