/*
 * Runs one add from open to close and sorts the result into one outcome. VigiaCancelamento wraps
 * the writer's progress handlers for the length of the add, so a cancel set by any handler is
 * remembered. The outcome is chosen in this order: an error from the add or the close, then a
 * cancel, then nothing found. Every outcome except Gravado removes an archive the call itself
 * created.
 */
#include "run/ArquivamentoEntrada.h"

#include <exception>
#include <filesystem>
#include <utility>

namespace tarvo::run {

namespace {

// Watches the writer's progress handlers for a cancel request during one add; the handlers come back as they were.
class VigiaCancelamento {
public:
    // The wrappers capture this, so the watcher must outlive every progress call; that is why it
    // is not copyable and lives in its own block.
    explicit VigiaCancelamento(Arquivador &a) : a_(a), geral_(a.OnOverallProgress), porArquivo_(a.OnFileProgress) {
        a_.OnOverallProgress = [this](double progresso, bool &cancelar) {
            if (geral_)
                geral_(progresso, cancelar);
            // Sticky: a later call that leaves cancel false does not clear a cancel seen earlier.
            cancelado_ = cancelado_ || cancelar;
        };
        a_.OnFileProgress = [this](const std::string &arquivo, double progresso, bool &cancelar) {
            if (porArquivo_)
                porArquivo_(arquivo, progresso, cancelar);
            cancelado_ = cancelado_ || cancelar;
        };
    }
    ~VigiaCancelamento() {
        a_.OnOverallProgress = std::move(geral_);
        a_.OnFileProgress = std::move(porArquivo_);
    }
    VigiaCancelamento(const VigiaCancelamento &) = delete;
    VigiaCancelamento &operator=(const VigiaCancelamento &) = delete;

    bool Cancelado() const { return cancelado_; }

private:
    Arquivador &a_;
    std::function<void(double, bool &)> geral_;
    std::function<void(const std::string &, double, bool &)> porArquivo_;
    bool cancelado_ = false;
};

void RemoverNovo(const std::string &caminho, bool novo) {
    if (!novo)
        return; // an archive that was there before the add is as it was
    std::error_code ec;
    std::filesystem::remove(caminho, ec);
}

// An exception not derived from std::exception gives an empty reason.
std::string Motivo(std::exception_ptr erro) {
    try {
        std::rethrow_exception(std::move(erro));
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
    }
    return {};
}

} // namespace

void SelecionarOrigem(Arquivador &a, const OrigemEntrada &origem) {
    a.SetStorePath(origem.caminhos);
    a.SetBaseDir(origem.pasta);
    a.SetRecurse(origem.subPastas);
    a.SetFileMasks(origem.mascaras);
}

ResultadoArquivamento ArquivarEntrada(Arquivador &a, const std::string &caminho, VerificadorArquivo *verificarExistente,
                                      const std::function<void()> &antesDeAdicionar) {
    ResultadoArquivamento r;
    if (a.IsOpen())
        a.Close();
    a.SetFileName(caminho);
    std::error_code ec;
    // This decides both the open mode and whether a failure removes the file afterwards.
    r.novo = !std::filesystem::exists(caminho, ec);
    try {
        a.Open(r.novo);
    } catch (...) {
        RemoverNovo(caminho, r.novo);
        throw;
    }
    if (!r.novo && verificarExistente) {
        // Entries added after damaged ones would make a backup that only looks whole.
        const zip::ArchiveCheckResult verificacao = verificarExistente->Verificar(caminho);
        if (!verificacao.Valid()) {
            a.Close();
            r.desfecho = DesfechoArquivamento::Recusado;
            r.erro = TextoVerificacao(verificacao, caminho);
            return r;
        }
    }
    if (antesDeAdicionar)
        antesDeAdicionar();
    // Example: an existing archive holds 5 entries and the add finds no file. Then depois is 5,
    // which is not above antes, and nothing was found, so the outcome is NadaEncontrado.
    const int antes = a.Count();
    int depois = antes;
    std::exception_ptr erro;
    bool cancelado = false;
    {
        // The block ends before Close, so the original handlers are back in place before the
        // archive is closed.
        VigiaCancelamento vigia(a);
        try {
            a.AddFromMasks();
            depois = a.Count();
        } catch (...) {
            erro = std::current_exception();
        }
        cancelado = vigia.Cancelado();
    }
    // Close runs even after a failed add; its error is kept only when the add itself raised none.
    try {
        a.Close();
    } catch (...) {
        if (!erro)
            erro = std::current_exception();
    }
    if (erro) {
        r.desfecho = DesfechoArquivamento::Falhou;
        r.erro = Motivo(erro);
    } else if (cancelado) {
        r.desfecho = DesfechoArquivamento::Cancelado;
    } else if (depois == 0 || (depois <= antes && a.ArquivosEncontrados() == 0)) {
        r.desfecho = DesfechoArquivamento::NadaEncontrado;
    }
    if (r.desfecho != DesfechoArquivamento::Gravado)
        RemoverNovo(caminho, r.novo);
    return r;
}

} // namespace tarvo::run
