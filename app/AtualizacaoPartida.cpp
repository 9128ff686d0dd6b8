#include "app/AtualizacaoPartida.h"

#include "app/TfrmUpdateMsg.h"
#include "platform/VersaoPrograma.h"

#include <QCoreApplication>

#include <memory>

namespace tarvo::app {

namespace {

// The notice exists from before the check until the end of a download and is shown only while downloading.
class AvisoNaJanela final : public update::AvisoAtualizacao {
public:
    AvisoNaJanela() : janela_(std::make_unique<TfrmUpdateMsg>()) {}

    void Mostrar() override {
        if (janela_)
            janela_->show();
        QCoreApplication::processEvents();
    }
    void Progresso(std::uint64_t total, std::uint64_t recebidos) override {
        if (janela_)
            janela_->DefinirProgresso(total, recebidos);
        QCoreApplication::processEvents();
    }
    void Destruir() override { janela_.reset(); }

private:
    std::unique_ptr<TfrmUpdateMsg> janela_;
};

} // namespace

update::ResultadoAtualizacao AtualizarProgramaNaPartida(const std::filesystem::path &executavel, bool instalado,
                                                        run::RunLog &log) {
    AvisoNaJanela aviso;
    update::AmbienteAtualizacao ambiente;
    ambiente.executavel = executavel;
    ambiente.instalado = instalado;
    ambiente.versao = platform::VersaoPrograma();
    ambiente.configuracao = update::ConfiguracaoDaCompilacao();
    ambiente.aviso = &aviso;
    ambiente.log = [&log](const std::string &mensagem) { log.AdicionarLog(mensagem, 1); };
    return update::AtualizarPrograma(ambiente);
}

} // namespace tarvo::app
