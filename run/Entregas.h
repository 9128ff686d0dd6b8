#pragma once
// The deliveries a run hands its results to: the disc copy and the FTP upload of each archive, and the
// e-mail report after the run. The run owns no delivery itself; the program passes one implementation
// (or none: a null pointer skips these steps).
//
// Error contract, as the run relies on it:
//   - GravarCopiaDisco and EnviarArquivoFtp let their errors escape as exceptions; the run then ends at
//     that step (the run's wrapper reports the message). An FTP upload stopped by the run's cancel returns
//     without an error: the run records the cancel itself.
//   - EnviarArquivoDestinos logs its own failures and never throws: it returns the first one, and the run
//     counts it against its outcome and goes on (the local archive stays).
//   - EnviarRelatorioEmail catches and logs its own failures and never throws.
// All calls come from the thread that drives the run.
#include <cstdint>
#include <set>
#include <string>

namespace tarvo::run {

class Entregas {
public:
    virtual ~Entregas() = default;

    // Starts the disc copy of one archive (full path); returns once writing has started.
    virtual void GravarCopiaDisco(const std::string &arquivo) = 0;
    // Uploads one archive (full path) to the configured FTP server; returns when the upload has ended.
    virtual void EnviarArquivoFtp(const std::string &arquivo) = 0;
    // Copies one archive (full path) to every active off-site target, then lets each target keep only the
    // job's newest `fileMaxCount` copies (the job's copies are named by its destination file name
    // `nomeDestino`); the copies of `arquivosDaExecucao` (the archives the current run wrote, full paths) and of
    // `arquivo` are never deleted. Returns "" when every active target has the archive, else the first
    // failure's text.
    virtual std::string EnviarArquivoDestinos(const std::string &arquivo, const std::string &nomeDestino,
                                              int32_t fileMaxCount,
                                              const std::set<std::string> &arquivosDaExecucao) = 0;
    // Mails the run log as it stands to the configured recipients.
    virtual void EnviarRelatorioEmail() = 0;
    // Blocks until every disc copy started by GravarCopiaDisco has finished writing. The headless command
    // line calls it before it ends; the window never does (writing finishes on the burner's own threads).
    virtual void AguardarGravacoes() = 0;
};

} // namespace tarvo::run
