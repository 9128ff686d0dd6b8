/*
 * Decides when to look at the jobs again and builds what one look shows: the tray warning, the
 * summary of the newest run and, when one is due, a balloon. Tique counts ticks and watches the
 * state file's write time; Avaliar resets both.
 */
#include "run/AvisoProblemas.h"

#include "schedule/CombinarDataHora.h"

namespace tarvo::run {
namespace {

constexpr int kTiquesEntreVerificacoes = 60;
// Compared with a difference of two TDateTime values.
constexpr double kDiasEntreBaloes = 1.0;

std::string NomeTrabalho(const SituacaoTrabalho &s) {
    return s.descricao.empty() ? "#" + std::to_string(s.idTrabalho) : s.descricao;
}

std::string LinhaProblema(const SituacaoTrabalho &s) {
    return NomeTrabalho(s) + ": " +
           (s.situacao == Situacao::UltimaFalhou ? "a última execução falhou" : TextoSituacaoComMotivo(s)) + ".";
}

bool ComecaCom(const std::string &texto, const std::string &inicio) {
    return texto.compare(0, inicio.size(), inicio) == 0;
}

} // namespace

// A change from a readable write time to none, or back, also makes a look due. Only Avaliar resets
// the counter, so Tique keeps returning true until a look is taken.
bool AvisoProblemas::Tique(std::optional<std::filesystem::file_time_type> escritaDoEstado) {
    return ++tiques_ >= kTiquesEntreVerificacoes || escritaDoEstado != escritaVista_;
}

QuadroProblemas AvisoProblemas::Avaliar(const store::Table &trabalhos,
                                        const std::map<int32_t, store::EstadoTrabalho> &estados,
                                        platform::TDateTime agora, bool balaoPossivel,
                                        std::optional<std::filesystem::file_time_type> escritaDoEstado) {
    tiques_ = 0;
    escritaVista_ = escritaDoEstado;
    QuadroProblemas quadro;
    quadro.situacoes = AvaliarTrabalhos(trabalhos, estados, agora, {});
    std::string texto = "Backup com problema:";
    // With >=, a job later in table order wins a tie on the end time.
    platform::TDateTime fimMaisRecente = 0;
    for (const SituacaoTrabalho &s : quadro.situacoes) {
        if (s.situacao != Situacao::Ok) {
            ++quadro.problemas;
            // Each job in trouble adds one line to the balloon text, joined by "\r".
            texto += "\r" + LinhaProblema(s);
        }
        if (s.estado && s.estado->fim >= fimMaisRecente) {
            fimMaisRecente = s.estado->fim;
            quadro.ultimoResumo = "Último backup: " + NomeTrabalho(s) + " – " + TextoUltimoDesfecho(s) + " (" +
                                  schedule::TextoDataHora(s.estado->fim) + ")";
        }
    }
    if (quadro.problemas == 1)
        quadro.alerta = "Atenção: 1 trabalho com problema.";
    else if (quadro.problemas > 1)
        quadro.alerta = "Atenção: " + std::to_string(quadro.problemas) + " trabalhos com problema.";
    // ultimoBalao_ changes only when a balloon is actually handed out, so a balloon that could not
    // be shown is offered again at the next look. The first balloon needs no wait.
    if (quadro.problemas > 0 && balaoPossivel && (!ultimoBalao_ || agora - *ultimoBalao_ >= kDiasEntreBaloes)) {
        quadro.balao = std::move(texto);
        ultimoBalao_ = agora;
    }
    return quadro;
}

std::string TextoUltimoDesfecho(const SituacaoTrabalho &s) {
    if (!s.estado)
        return {};
    const std::string &erro = s.estado->erro;
    switch (s.estado->desfecho) {
    case store::DesfechoExecucao::Sucesso:
        return s.situacao == Situacao::SemBackupRecente ? "ok, mas sem backup recente" : "ok";
    case store::DesfechoExecucao::SucessoComIgnorados:
        return "ok, com arquivos ignorados";
    case store::DesfechoExecucao::Cancelado:
        return "cancelado";
    case store::DesfechoExecucao::Falhou:
        break;
    }
    // A missing source names itself ("pasta não encontrada: …"); any other failure gives its reason.
    if (ComecaCom(erro, "pasta não encontrada: ") || ComecaCom(erro, "arquivo não encontrado: "))
        return erro;
    return erro.empty() ? "falhou" : "falhou: " + erro;
}

} // namespace tarvo::run
