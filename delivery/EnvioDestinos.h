#pragma once
// The off-site copy of each archive: after the archive is written (where the FTP upload happens), it goes to
// every active target of Destinos.xml, and each target then keeps only the job's newest FileMaxCount copies.
//
// The log tells, in the FTP upload's voice (level 0): the start with the target and the object key, the progress
// ("45% Transferidos... 1235 de 2743 kBytes", at each whole percent), the outcome with size and time, and every
// failure with the server's error code and message. A failed target does not stop the others, and the local
// archive is never touched here: the caller marks the run failed. A target whose address values break the rules
// of store/RegrasDestino.h is refused before any request, with a line naming it (credentials masked).
//
// Retention never deletes a copy the current run uploaded. A cancel (the run's "Cancelar", the end of the
// program) stops the upload in progress within moments, and no further target is tried.
#include "delivery/ClienteFtp.h"
#include "delivery/ClienteS3.h"
#include "delivery/ConfiguracaoDestino.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvo::run {
class RunLog;
}

namespace tarvo::delivery {

class EnvioDestinos {
public:
    EnvioDestinos(run::RunLog &log, BarraProgresso &barra, std::function<void()> processarEventos);

    // Part size, threshold, tries, waits and bounds of the uploads (the program keeps the defaults).
    void DefinirOpcoes(const OpcoesS3 &opcoes) { opcoes_ = opcoes; }
    // The cancel check, asked between network waits.
    void SetCancelamento(Cancelamento cancelado) { cancelado_ = std::move(cancelado); }

    // Uploads `arquivo` (full path) to each active target and applies each target's retention for the job whose
    // destination file name is `nomeDestino`; the copies of `arquivosDaExecucao` (full paths of the archives the
    // current run wrote) and of `arquivo` are never deleted. Returns the first failure's text ("" when every
    // active target has the archive, or when a cancel stopped the copies: the run records the cancel itself). A
    // failed retention is logged as a warning and does not count as a failure: the copy is there.
    std::string EnviarArquivoDestinos(const std::vector<ConfiguracaoDestino> &destinos, const std::string &arquivo,
                                      const std::string &nomeDestino, int32_t fileMaxCount,
                                      const std::set<std::string> &arquivosDaExecucao = {});

private:
    void EnviarParaDestino(const ConfiguracaoDestino &destino, const std::string &arquivo, const std::string &chave);
    void AplicarRetencao(ClienteS3 &cliente, const ConfiguracaoDestino &destino, const std::string &chaveNova,
                         const std::string &nomeDestino, int32_t fileMaxCount, const std::set<std::string> &protegidas);
    bool Cancelado() const { return cancelado_ && cancelado_(); }

    run::RunLog &log_;
    BarraProgresso &barra_;
    std::function<void()> processarEventos_;
    OpcoesS3 opcoes_;
    Cancelamento cancelado_;
};

// "2743 kBytes em 1,5 s": the outcome's size and time.
std::string TextoTamanhoETempo(int64_t bytes, double segundos);

} // namespace tarvo::delivery
