#pragma once
// A job's copies on its active S3 targets (the key rule of retention: the target's prefix, 14 digits, "_" and the
// destination's file name), as backup points and as the source the catalog and the restore read them from, with
// ranged GETs, when the archive is not on this disk. A copy of an archive that is still here is left to the local
// file (the same bytes, read without the network); the other copies of one run on one target are one point,
// named after its target.
#include "delivery/ConfiguracaoDestino.h"
#include "restore/FonteArquivos.h"
#include "restore/PontosBackup.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::session {

class CopiasS3 final : public restore::FonteArquivos {
public:
    struct Copia {
        size_t destino = 0; // index into the targets
        std::string chave;
        uint64_t tamanho = 0;
        std::string versao; // what the listing said of this version of it; empty when it said nothing
        std::shared_ptr<std::atomic<uint64_t>> baixados = std::make_shared<std::atomic<uint64_t>>(0);
    };

    // Lists every active S3 target in `destinos`; a target that cannot be listed is named through `aviso` and
    // left out.
    CopiasS3(std::vector<delivery::ConfiguracaoDestino> destinos, const std::string &nomeDestino,
             const std::function<void(const std::string &)> &aviso);

    // Adds the copies whose archive (by file name) is not among the local points': one point per run of job
    // `idTrabalho` and target, as the runs' record tells (restore::JuntarCopias), in stamp order.
    void JuntarPontos(std::vector<restore::PontoBackup> &pontos, int32_t idTrabalho,
                      const std::vector<run::ExecucaoRegistrada> &execucoes) const;

    std::unique_ptr<zip::Stream> Abrir(const std::string &arquivo) override;
    std::string Versao(const std::string &arquivo) const override;

    // The bytes the server sent so far for the copy named `arquivo` (every reader of it), or for all copies.
    uint64_t BytesBaixados(const std::string &arquivo) const;
    uint64_t BytesBaixados() const;

    // How a copy is named among the points' archives: "s3://bucket/key".
    static std::string Nome(const delivery::ConfiguracaoDestino &destino, const std::string &chave);

private:
    std::vector<delivery::ConfiguracaoDestino> destinos_;
    std::map<std::string, Copia> copias_; // by Nome
};

} // namespace tarvo::session
