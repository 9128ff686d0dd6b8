/*
 * Connects the run's delivery interface to the concrete burner, SMTP report, FTP and S3 target
 * senders. The settings tables are read anew on every call, and progress is forwarded to the
 * status bar only when one was given. ProcessarEventos is the callback the network clients call
 * while they wait, so the window keeps handling its events and the burner's queued events reach
 * the log.
 */
#include "delivery/EntregasReais.h"

#include "run/RunStatusView.h"
#include "run/RunView.h"
#include "store/Table.h"

namespace tarvo::delivery {

// Members are built in declaration order, so smtp_ exists before relatorio_ receives it. ftp_ and
// destinos_ get this object as their progress bar. The lambdas capture this and only run after
// construction.
EntregasReais::EntregasReais(run::RunLog &log, run::RunView &view, run::RunStatusView *indicadores,
                             store::Table &config, store::Table *destinos, std::vector<std::string> gravadoresExtras,
                             bool procurarGravadores)
    : view_(view), indicadores_(indicadores), config_(config),
      gravador_(
          log, [this] { view_.ProcessarEventosPendentes(); }, std::move(gravadoresExtras), procurarGravadores),
      smtp_(log, [this] { ProcessarEventos(); }),
      relatorio_(log, smtp_, [this] { return LerConfiguracaoEmail(config_); }),
      ftp_(log, *this, [this] { ProcessarEventos(); }), tabelaDestinos_(destinos),
      destinos_(log, *this, [this] { ProcessarEventos(); }) {}

void EntregasReais::ProcessarEventos() {
    view_.ProcessarEventosPendentes();
    gravador_.DespacharEventos();
}

void EntregasReais::MostrarProgresso(bool visivel) {
    if (indicadores_)
        indicadores_->MostrarProgressoGeral(visivel);
}

void EntregasReais::DefinirProgresso(int percentual) {
    if (indicadores_)
        indicadores_->DefinirProgressoGeral(percentual);
}

void EntregasReais::GravarCopiaDisco(const std::string &arquivo) {
    gravador_.GravarCopiaDisco(arquivo);
}

void EntregasReais::EnviarArquivoFtp(const std::string &arquivo) {
    ftp_.EnviarArquivoFtp(LerConfiguracaoFtp(config_), arquivo);
}

std::string EntregasReais::EnviarArquivoDestinos(const std::string &arquivo, const std::string &nomeDestino,
                                                 int32_t fileMaxCount,
                                                 const std::set<std::string> &arquivosDaExecucao) {
    // Without a targets' table there is nothing to send, and the empty text reports no failure.
    if (!tabelaDestinos_)
        return {};
    return destinos_.EnviarArquivoDestinos(LerDestinos(*tabelaDestinos_), arquivo, nomeDestino, fileMaxCount,
                                           arquivosDaExecucao);
}

ResultadoTesteS3 EntregasReais::TestarConexaoDestino(const ConfiguracaoDestino &destino) {
    return TestarConexaoS3(
        destino, [this] { ProcessarEventos(); }, {}, cancelado_);
}

// The same check reaches every network client. cancelado_ keeps its own copy for connection tests,
// so only the last hand-off may move the argument.
void EntregasReais::SetCancelamento(Cancelamento cancelado) {
    cancelado_ = cancelado;
    smtp_.SetCancelamento(cancelado);
    ftp_.SetCancelamento(cancelado);
    destinos_.SetCancelamento(std::move(cancelado));
}

void EntregasReais::EnviarRelatorioEmail() {
    relatorio_.EnviarRelatorioEmail();
}

void EntregasReais::AguardarGravacoes() {
    gravador_.AguardarGravacao();
}

} // namespace tarvo::delivery
