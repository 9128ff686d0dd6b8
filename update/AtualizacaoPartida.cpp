#include "update/AtualizacaoPartida.h"

namespace tarvo::update {

// The notice as the step sees it: each call, on the check's thread, leaves the notice's new state to be taken.
class AtualizacaoPartida::Aviso final : public AvisoAtualizacao {
public:
    explicit Aviso(AtualizacaoPartida &dono) : dono_(dono) {}

    void Mostrar() override {
        const std::lock_guard<std::mutex> trava(dono_.mutex_);
        dono_.pendentes_.aviso.visivel = true;
    }
    void Progresso(std::uint64_t total, std::uint64_t recebidos) override {
        const std::lock_guard<std::mutex> trava(dono_.mutex_);
        dono_.pendentes_.aviso.total = total;
        dono_.pendentes_.aviso.recebidos = recebidos;
    }
    void Destruir() override {
        const std::lock_guard<std::mutex> trava(dono_.mutex_);
        dono_.pendentes_.aviso = {};
    }

private:
    AtualizacaoPartida &dono_;
};

AtualizacaoPartida::AtualizacaoPartida(AmbienteAtualizacao ambiente)
    : ambiente_(std::move(ambiente)), aviso_(std::make_unique<Aviso>(*this)) {
    ambiente_.configuracao.http.interromper = &interromper_;
    ambiente_.aviso = aviso_.get();
    ambiente_.log = [this](const std::string &mensagem) {
        const std::lock_guard<std::mutex> trava(mutex_);
        pendentes_.linhas.push_back(mensagem);
    };
}

AtualizacaoPartida::~AtualizacaoPartida() {
    interromper_ = true;
    if (verificacao_.joinable())
        verificacao_.join();
}

ResultadoAtualizacao AtualizacaoPartida::Iniciar() {
    if (ambiente_.instalado || EhInstanciaAtualizadora(ambiente_.executavel) ||
        ambiente_.configuracao.enderecoPagina.empty()) {
        // Nothing to wait for on the network: the step runs here.
        return AtualizarPrograma(ambiente_);
    }
    emAndamento_ = true;
    verificacao_ = std::thread([this] {
        const ResultadoAtualizacao resultado = AtualizarPrograma(ambiente_);
        const std::lock_guard<std::mutex> trava(mutex_);
        pendentes_.aviso = {}; // the notice ends with the check
        pendentes_.resultado = resultado;
    });
    return ResultadoAtualizacao::Continuar;
}

NovidadesAtualizacao AtualizacaoPartida::Retirar() {
    NovidadesAtualizacao novidades;
    {
        const std::lock_guard<std::mutex> trava(mutex_);
        novidades.linhas = std::move(pendentes_.linhas);
        pendentes_.linhas.clear();
        novidades.aviso = pendentes_.aviso;
        novidades.resultado = pendentes_.resultado;
        pendentes_.resultado.reset();
    }
    if (novidades.resultado) {
        // The thread has nothing left to do but end.
        if (verificacao_.joinable())
            verificacao_.join();
        emAndamento_ = false;
    }
    return novidades;
}

} // namespace tarvo::update
