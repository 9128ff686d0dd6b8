#include "session/CopiasS3.h"

#include "delivery/ClienteS3.h"
#include "delivery/FluxoObjetoS3.h"

#include <cerrno>
#include <system_error>

namespace tarvo::session {
namespace {

// The same key on another server is another object: the endpoint is part of what names a version.
std::string VersaoListada(const delivery::ConfiguracaoDestino &destino, const delivery::ClienteS3::Objeto &objeto) {
    // With neither an ETag nor a date the version is empty, meaning the listing said nothing,
    // instead of an endpoint-only text that would look like a real version.
    if (objeto.etag.empty() && objeto.modificado.empty())
        return {};
    return destino.endpoint + "\n" + objeto.etag + "\n" + objeto.modificado;
}

} // namespace

CopiasS3::CopiasS3(std::vector<delivery::ConfiguracaoDestino> destinos, const std::string &nomeDestino,
                   const std::function<void(const std::string &)> &aviso)
    : destinos_(std::move(destinos)) {
    for (size_t i = 0; i < destinos_.size(); ++i) {
        const delivery::ConfiguracaoDestino &destino = destinos_[i];
        if (!destino.ativo || destino.tipo != "S3")
            continue;
        // A secret that this user cannot read is reported without trying to connect, and the
        // target is skipped.
        if (destino.chaveSecretaIlegivel) {
            aviso("as cópias no destino " + destino.Descricao() +
                  " não puderam ser listadas: a chave secreta não pode ser lida por este usuário");
            continue;
        }
        try {
            // Two tries: a listing for a person waiting at the terminal or the window.
            delivery::OpcoesS3 opcoes;
            opcoes.tentativas = 2;
            opcoes.esperaInicial = std::chrono::milliseconds(500);
            delivery::ClienteS3 cliente(destino, {}, opcoes);
            const std::string prefixo = delivery::ChaveObjeto(destino.prefixo, "");
            for (const delivery::ClienteS3::Objeto &objeto : cliente.Listar(prefixo)) {
                // Empty objects are skipped. Because the map is keyed by bucket and key alone, a
                // later target with the same bucket and key replaces the earlier entry.
                if (objeto.tamanho > 0 && delivery::ObjetoDoTrabalho(objeto.chave, destino.prefixo, nomeDestino))
                    copias_[Nome(destino, objeto.chave)] = {i, objeto.chave, static_cast<uint64_t>(objeto.tamanho),
                                                            VersaoListada(destino, objeto),
                                                            std::make_shared<std::atomic<uint64_t>>(0)};
            }
        } catch (const std::exception &e) {
            aviso("as cópias no destino " + destino.Descricao() + " não puderam ser listadas: " + e.what());
        }
    }
}

std::string CopiasS3::Nome(const delivery::ConfiguracaoDestino &destino, const std::string &chave) {
    return "s3://" + destino.bucket + "/" + chave;
}

void CopiasS3::JuntarPontos(std::vector<restore::PontoBackup> &pontos, int32_t idTrabalho,
                            const std::vector<run::ExecucaoRegistrada> &execucoes) const {
    std::vector<restore::CopiaRemota> copias;
    for (const auto &[nome, copia] : copias_)
        copias.push_back({nome, copia.chave.substr(copia.chave.rfind('/') + 1), copia.destino,
                          destinos_[copia.destino].Descricao()});
    restore::JuntarCopias(pontos, copias, idTrabalho, execucoes);
}

std::string CopiasS3::Versao(const std::string &arquivo) const {
    const auto it = copias_.find(arquivo);
    return it != copias_.end() ? it->second.versao : std::string();
}

std::unique_ptr<zip::Stream> CopiasS3::Abrir(const std::string &arquivo) {
    const auto it = copias_.find(arquivo);
    if (it == copias_.end())
        return nullptr;
    std::unique_ptr<delivery::ClienteS3> cliente;
    try {
        // The client gets an empty callback, and a construction failure is rethrown as
        // std::system_error with EIO, carrying the S3 message.
        cliente = std::make_unique<delivery::ClienteS3>(destinos_[it->second.destino], std::function<void()>{});
    } catch (const delivery::ErroS3 &e) {
        throw std::system_error(EIO, std::generic_category(), e.what());
    }
    auto fluxo = std::make_unique<delivery::FluxoObjetoS3>(std::move(cliente), it->second.chave, it->second.tamanho);
    // The counter is shared by every stream opened on this copy and is never reset here, so
    // BytesBaixados(arquivo) adds up all its readers so far.
    fluxo->ContarEm(it->second.baixados);
    return fluxo;
}

uint64_t CopiasS3::BytesBaixados(const std::string &arquivo) const {
    const auto it = copias_.find(arquivo);
    return it != copias_.end() ? it->second.baixados->load() : 0;
}

uint64_t CopiasS3::BytesBaixados() const {
    uint64_t total = 0;
    // Each counter is loaded separately, so while streams run the total is not a single instant.
    for (const auto &[nome, copia] : copias_)
        total += copia.baixados->load();
    return total;
}

} // namespace tarvo::session
