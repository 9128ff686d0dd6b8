#include "app/AvisoSituacao.h"

#include "app/TextosAplicativo.h"
#include "run/SituacaoTrabalhos.h"
#include "schedule/CombinarDataHora.h"

#include <map>

namespace tarvo::app {
namespace {

constexpr int kTiquesEntreVerificacoes = 60;
constexpr double kDiasEntreBaloes = 1.0;

std::string LinhaProblema(const run::SituacaoTrabalho &s) {
    const std::string nome = s.descricao.empty() ? "#" + std::to_string(s.idTrabalho) : s.descricao;
    return nome + ": " +
           (s.situacao == run::Situacao::UltimaFalhou ? "a última execução falhou" : run::TextoSituacaoComMotivo(s)) +
           ".";
}

} // namespace

AvisoSituacao::AvisoSituacao(session::Sessao &sessao, IconeBandeja &bandeja, ModeloTrabalhos &modelo)
    : sessao_(sessao), bandeja_(bandeja), modelo_(modelo) {}

std::optional<std::filesystem::file_time_type> AvisoSituacao::EscritaDoEstado() const {
    std::error_code erro;
    const auto quando = std::filesystem::last_write_time(sessao_.Estados().Arquivo(), erro);
    return erro ? std::nullopt : std::optional(quando);
}

void AvisoSituacao::Tique() {
    const auto escrita = EscritaDoEstado();
    if (++tiques_ >= kTiquesEntreVerificacoes || escrita != escritaVista_)
        Verificar();
}

void AvisoSituacao::Verificar() {
    tiques_ = 0;
    escritaVista_ = EscritaDoEstado();
    std::map<int32_t, store::EstadoTrabalho> estados;
    try {
        estados = sessao_.Estados().Ler();
        ultimoErroLeitura_.clear();
    } catch (const std::exception &e) {
        // Said once, not at every check; the jobs are still judged by their schedule.
        if (ultimoErroLeitura_ != e.what())
            sessao_.Log().AdicionarLog(e.what(), 0);
        ultimoErroLeitura_ = e.what();
    }
    const platform::TDateTime agora = sessao_.Relogio().Now();
    std::map<int32_t, run::SituacaoTrabalho> porTrabalho;
    std::string texto = "Backup com problema:";
    problemas_ = 0;
    ultimo_.clear();
    platform::TDateTime fimMaisRecente = 0;
    for (run::SituacaoTrabalho &s : run::AvaliarTrabalhos(sessao_.Dados().Trabalhos(), estados, agora, {})) {
        if (s.situacao != run::Situacao::Ok) {
            ++problemas_;
            texto += "\r" + LinhaProblema(s);
        }
        if (s.estado && s.estado->fim >= fimMaisRecente) {
            fimMaisRecente = s.estado->fim;
            ultimo_ = "Último backup: " + (s.descricao.empty() ? "#" + std::to_string(s.idTrabalho) : s.descricao) +
                      " – " + ModeloTrabalhos::TextoSituacao(s).toStdString() + " (" +
                      schedule::TextoDataHora(s.estado->fim) + ")";
        }
        porTrabalho.emplace(s.idTrabalho, std::move(s));
    }
    modelo_.DefinirSituacoes(std::move(porTrabalho));
    bandeja_.DefinirAlerta(problemas_ == 0   ? std::string()
                           : problemas_ == 1 ? "Atenção: 1 trabalho com problema."
                                             : "Atenção: " + std::to_string(problemas_) + " trabalhos com problema.");
    // A balloon needs the icon in the tray: while the window hides it, the balloon waits for a later check.
    if (problemas_ > 0 && bandeja_.Visivel() && (!ultimoBalao_ || agora - *ultimoBalao_ >= kDiasEntreBaloes)) {
        bandeja_.MostrarBalao(kTituloAplicativo, texto);
        ultimoBalao_ = agora;
    }
}

} // namespace tarvo::app
