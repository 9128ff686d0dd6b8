// --executar ID: a manual run of one job, exactly as "Iniciar" does it, on the terminal. Ctrl+C or SIGTERM
// during the run is the run's cancel request.
#include "app/cli/CodigoSaida.h"
#include "app/cli/ComandosHeadless.h"
#include "platform/PrintableText.h"

#include "app/cli/PedidoInterrupcao.h"
#include "app/cli/TerminalRunView.h"
#include "platform/DataFolder.h"
#include "platform/Priority.h"
#include "session/Sessao.h"

#include <charconv>
#include <exception>
#include <ostream>

namespace tarvo::cli {

namespace {

bool LerId(const std::string &texto, int32_t &id) {
    auto fim = texto.data() + texto.size();
    auto [p, ec] = std::from_chars(texto.data(), fim, id);
    return ec == std::errc() && p == fim;
}

} // namespace

int ComandoExecutar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    int32_t id = 0;
    if (args.size() != 1 || !LerId(args[0], id)) {
        err << "Uso: TarvoBackup --executar ID\n";
        return kSaidaUso;
    }
    TerminalRunView view(out, err);
    session::Opcoes opcoes;
    try {
        opcoes.pasta = platform::DataFolder().folder;
    } catch (const std::exception &e) {
        err << "Erro na pasta de dados: " << e.what() << '\n';
        return 1;
    }
    session::Sessao sessao(std::move(opcoes), {view, view, &view});
    const auto &falhas = sessao.AbrirArquivosDados();
    if (!falhas.empty()) {
        for (const auto &falha : falhas)
            err << platform::PrintableText(falha.Texto()) << '\n';
        return 1;
    }
    store::Table &trabalhos = sessao.Dados().Trabalhos();
    if (!trabalhos.Active() || !trabalhos.Locate("IDTrabalho", id)) {
        err << "Trabalho " << id << " não encontrado.\n";
        return kSaidaUso;
    }
    sessao.ProtegerSenhasEmClaro();
    if (trabalhos.AsBoolean("BurnDuplicate"))
        sessao.ListarGravadores();
    // The same idle CPU and I/O priority as the window's runs; external commands still start at normal priority.
    platform::SetIdlePriority();

    PedidoInterrupcao interrupcao;
    view.SetAoProcessarEventos([&] {
        if (interrupcao.Consumir() && !sessao.Execucao().CancelamentoSolicitado())
            sessao.CancelarPrincipal();
        sessao.Entregas().Gravador().DespacharEventos();
    });
    const run::FimExecucao fim = sessao.IniciarTrabalhoAtual();

    run::ResultadoExecucao resultado = sessao.Execucao().Resultado();
    resultado.erro = resultado.erro || fim == run::FimExecucao::Erro;
    try {
        sessao.Encerrar();
    } catch (const std::exception &e) {
        // A folder the user cannot write (cron under another user): the run's changes are lost, and it says so.
        err << "Erro ao gravar os arquivos de dados: " << platform::PrintableText(e.what()) << '\n';
        resultado.erro = true;
    }
    return CodigoSaida(resultado);
}

} // namespace tarvo::cli
