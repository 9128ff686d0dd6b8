#include "session/Sessao.h"

#include "delivery/GravadorDisco.h"

namespace tarvo::session {

namespace {

schedule::Registro RegistroDe(run::RunLog &log) {
    return [&log](std::string_view mensagem, int nivel) { log.AdicionarLog(mensagem, nivel); };
}

} // namespace

Sessao::Sessao(Opcoes opcoes, Visoes visoes)
    : relogio_(opcoes.relogio ? *opcoes.relogio : relogioSistema_), store_(opcoes.pasta),
      log_(opcoes.pasta / "TarvoBackup.log", relogio_), agenda_(store_, relogio_, RegistroDe(log_)),
      monitor_(store_, agenda_, relogio_, visoes.monitor, RegistroDe(log_)),
      verificacao_(verificador_, visoes.execucao), estados_(opcoes.pasta) {
    store_.SetClock(&relogio_);
    log_.SetView(visoes.log);
    entregas_ = std::make_unique<delivery::EntregasReais>(log_, visoes.execucao, store_.Config(), &store_.Destinos(),
                                                          opcoes.gravadoresExtras ? std::move(*opcoes.gravadoresExtras)
                                                                                  : delivery::GravadoresDoAmbiente(),
                                                          opcoes.procurarGravadores);
    run::ExecucaoBackup::Dependencias d{store_,   log_,     visoes.execucao, arquivador_,
                                        monitor_, relogio_, entregas_.get(), {}};
    d.senhaBanco = [this](int32_t id) -> std::optional<std::string> {
        return senhaBanco_ ? senhaBanco_(id) : std::nullopt;
    };
    d.verificador = opcoes.verificarArquivos && run::VerificacaoLigada() ? &verificacao_ : nullptr;
    d.estados = &estados_;
    execucao_ = std::make_unique<run::ExecucaoBackup>(std::move(d));
    monitor_.SetExecucao(execucao_.get());
}

Sessao::~Sessao() {
    monitor_.SetExecucao(nullptr);
    try {
        Encerrar();
    } catch (...) {
        // The end of the program has nobody left to report to.
    }
    log_.SetView(nullptr);
}

const std::vector<store::JobStore::FalhaAbertura> &Sessao::AbrirArquivosDados() {
    store_.AbrirArquivosDados(true);
    return store_.FalhasAbertura();
}

void Sessao::FecharArquivosDados() {
    store_.AbrirArquivosDados(false);
}

void Sessao::ProtegerSenhasEmClaro() {
    for (const auto &protecao : {store_.ProtegerSenhasEmClaro(), store_.ProtegerChavesDestinosEmClaro()}) {
        const std::string texto = protecao.Texto();
        if (!texto.empty())
            log_.AdicionarLog(texto, 0);
    }
}

void Sessao::ReagendarTrabalhos() {
    monitor_.ReagendarTrabalhos();
}

void Sessao::ListarGravadores() {
    entregas_->Gravador().ListarGravadores();
}

void Sessao::LigarMonitoramento() {
    monitor_.DefinirMonitoramento(true);
    monitor_.LigarTimer(true);
}

void Sessao::PassosIniciais() {
    ReagendarTrabalhos();
    ListarGravadores();
    LigarMonitoramento();
}

void Sessao::Tique() {
    entregas_->Gravador().DespacharEventos();
    monitor_.Timer1Timer();
}

run::FimExecucao Sessao::IniciarTrabalhoAtual() {
    return execucao_->btnIniciarClick();
}

void Sessao::CancelarPrincipal() {
    execucao_->dxbrlrgbtn11Click();
}

void Sessao::CancelarRapido() {
    execucao_->dxBarButton10Click();
}

void Sessao::TestarEvento(const std::string &evento) {
    execucao_->ExecutarEvento(evento);
}

void Sessao::EnviarRelatorioAgora() {
    entregas_->EnviarRelatorioEmail();
}

void Sessao::Encerrar() {
    if (encerrada_)
        return;
    encerrada_ = true;
    monitor_.LigarTimer(false);
    entregas_->AguardarGravacoes();
    FecharArquivosDados();
}

} // namespace tarvo::session
