#include "run/EventosTrabalho.h"

#include "run/DumpOrdane.h"

#include <chrono>
#include <csignal>

namespace tarvo::run {

namespace {

constexpr const char *kSenhaIlegivel =
    "Erro: a senha do banco de dados guardada com este trabalho não pôde ser aberta (foi protegida por outro "
    "usuário ou está danificada). O programa antes do backup não foi executado.";

std::string TextoTipoEvento(const std::string &evento) {
    return evento == "Before" ? "antes do backup" : "após o backup";
}

} // namespace

EventosTrabalho::Resultado EventosTrabalho::Executar(const TrabalhoExecucao &trabalho, const std::string &evento) {
    struct FaixaEspera {
        RunStatusView &view;
        explicit FaixaEspera(RunStatusView &v) : view(v) { view.MostrarFaixaEspera(true); }
        ~FaixaEspera() { view.MostrarFaixaEspera(false); }
    } faixa(d_.indicadores);
    const bool antes = evento == "Before";
    const std::string tipo = TextoTipoEvento(evento);
    d_.indicadores.DefinirTextoStatus("Executando evento programado para " + tipo);
    const std::string &programa = antes ? trabalho.beforeExe : trabalho.afterExe;
    if (programa.empty()) {
        d_.log.AdicionarLog("_Não existe evento automático definido " + tipo + ".", 1);
        return {};
    }
    d_.log.AdicionarLog("Executando EVENTO automático " + tipo + ".", 1);
    const std::string &parametros = antes ? trabalho.beforeParam : trabalho.afterParam;
    d_.log.AdicionarLog("Programa:" + programa, 2);
    d_.log.AdicionarLog("Parâmetros: " + parametros, 2);

    AmbienteExtra ambiente;
    if (antes) {
        // The job's kept database password goes to its before-command alone. One that cannot be opened fails
        // the step with a level-0 line instead of running the command without it.
        const store::SenhaGuardada senha = d_.store.SenhaBanco(trabalho.id);
        if (senha.estado == store::SenhaGuardada::Estado::Ilegivel) {
            // Dumping without it would only fail later, and silently: the step fails here, said plainly.
            d_.log.AdicionarLog(kSenhaIlegivel, 0);
            d_.log.AdicionarLog("_Fim (Evento)", 1);
            return {false, false};
        }
        if (senha.estado == store::SenhaGuardada::Estado::Aberta)
            ambiente.emplace_back("PGPASSWORD", senha.senha);
    }
    // The dump holds the whole database: its file is made the user's alone before pg_dump writes it (pg_dump
    // keeps the mode of the file it truncates and follows a link), also when the temporary folder is a shared
    // /tmp. A file that cannot be made so is never written: the dump does not run.
    if (ParametrosGravamDumpOrdane(parametros)) {
        if (const std::string motivo = PrepararArquivoDumpOrdane(); !motivo.empty()) {
            d_.log.AdicionarLog("Aviso: o arquivo " + ArquivoDumpOrdane() + " não pôde ser criado só para o usuário: " +
                                    motivo + "; o programa não foi executado.",
                                1);
            d_.log.AdicionarLog("_Fim (Evento)", 1);
            return {false, false};
        }
    }
    auto processo = d_.comandos.Executar(programa, parametros, ambiente);
    const bool aguardar = antes ? trabalho.beforeAguard : trabalho.afterAguard;
    // A waited-for program that cannot start keeps the event's own lines (no message of its own), but the run's
    // outcome counts it as a failed command.
    Resultado resultado;
    resultado.sucesso = !(aguardar && !processo);
    if (aguardar && processo) {
        // The window keeps handling its events while the command runs, so Cancel can end it.
        while (!processo->WaitFor(std::chrono::milliseconds(50)))
            d_.view.ProcessarEventosPendentes();
        const int codigo = processo->ExitCode().value_or(0);
        resultado.finalizadoPeloUsuario =
            codigo == 128 + SIGKILL && d_.cancelamentoSolicitado && d_.cancelamentoSolicitado();
        d_.comandos.Liberar(processo);
        if (codigo != 0 && !resultado.finalizadoPeloUsuario) {
            resultado.sucesso = false;
            d_.log.AdicionarLog("Aviso: o programa terminou com o código de saída " + std::to_string(codigo) + ".", 1);
        }
    }
    d_.log.AdicionarLog("_Fim (Evento)", 1);
    return resultado;
}

} // namespace tarvo::run
