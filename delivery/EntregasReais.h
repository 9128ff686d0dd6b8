#pragma once
// The deliveries of a run as the program makes them: the disc copy on libburn, the FTP upload and the e-mail
// report on libcurl, with the settings read from the settings table at each call. Both the window and the
// headless command line use this; the window also reaches the burner (drive list, drive choice) and the report
// (body for the settings page, "Testar envio") through it.
#include "delivery/ClienteFtp.h"
#include "delivery/ClienteSmtp.h"
#include "delivery/EnvioDestinos.h"
#include "delivery/GravadorDisco.h"
#include "delivery/RelatorioEmail.h"
#include "run/Entregas.h"

namespace tarvo::run {
class RunLog;
class RunView;
class RunStatusView;
} // namespace tarvo::run
namespace tarvo::store {
class Table;
}

namespace tarvo::delivery {

class EntregasReais final : public run::Entregas, private BarraProgresso {
public:
    // `indicadores` shows the upload's progress (null: nothing does); `config` is the settings table (dsConfig),
    // `destinos` the off-site targets' table (Destinos.xml; null: no target); `gravadoresExtras` the file-backed
    // drives to list.
    EntregasReais(run::RunLog &log, run::RunView &view, run::RunStatusView *indicadores, store::Table &config,
                  store::Table *destinos, std::vector<std::string> gravadoresExtras, bool procurarGravadores = true);

    void GravarCopiaDisco(const std::string &arquivo) override;
    void EnviarArquivoFtp(const std::string &arquivo) override;
    std::string EnviarArquivoDestinos(const std::string &arquivo, const std::string &nomeDestino, int32_t fileMaxCount,
                                      const std::set<std::string> &arquivosDaExecucao) override;
    void EnviarRelatorioEmail() override;
    void AguardarGravacoes() override;

    // The cancel check of the network work (FTP, S3, e-mail): the run's "Cancelar" and the end of the program.
    void SetCancelamento(Cancelamento cancelado);

    // Lets the window handle its pending events and hands the burner's queued events to the log.
    void ProcessarEventos();

    GravadorDisco &Gravador() { return gravador_; }
    EnvioDestinos &Destinos() { return destinos_; }
    // "Testar conexão" of a target's settings page: lists the bucket; the window keeps handling its events.
    ResultadoTesteS3 TestarConexaoDestino(const ConfiguracaoDestino &destino);

private:
    // The upload's progress bar is the status bar's overall progress bar.
    void MostrarProgresso(bool visivel) override;
    void DefinirProgresso(int percentual) override;

    run::RunView &view_;
    run::RunStatusView *indicadores_;
    store::Table &config_;
    GravadorDisco gravador_;
    ClienteSmtp smtp_;
    RelatorioEmail relatorio_;
    ClienteFtp ftp_;
    store::Table *tabelaDestinos_;
    EnvioDestinos destinos_;
    Cancelamento cancelado_;
};

} // namespace tarvo::delivery
