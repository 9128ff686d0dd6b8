#pragma once
// The FTP upload of an archive (client FtpPadrao): passive data connections, login while connecting, the name
// listing of the login directory in ASCII, the target directory created only when the listing lacks it, then
// the archive stored in binary under its own file name, and QUIT. Progress goes to the run log (level 0) and
// the status-bar progress bar, and the window keeps handling its events during the transfer.
//
// Bounds: the name listing is matched line by line as it arrives and never held whole (a listing beyond its cap
// fails the upload); every request has a total time scaled to what it moves and a stall limit (SessaoCurl). A
// cancel (the run's "Cancelar", the end of the program) ends the transfer within moments: the upload then
// returns without an error, after a log line, and the run records the cancel itself.
//
// Security: when the server accepts AUTH TLS, control and data connections are encrypted and the server's
// certificate is verified (a failed verification fails the upload); a server without TLS is used in the clear.
#include "delivery/ConfiguracaoEntregas.h"
#include "delivery/SessaoCurl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace tarvo::run {
class RunLog;
} // namespace tarvo::run

namespace tarvo::delivery {

// Any failure of the upload; it leaves EnviarArquivoFtp at once and reaches the run.
class ErroFtp : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ModoTransferencia { Leitura, Escrita };

// The status-bar progress bar the upload drives.
class BarraProgresso {
public:
    virtual ~BarraProgresso() = default;
    virtual void MostrarProgresso(bool visivel) = 0;
    virtual void DefinirProgresso(int percentual) = 0;
};

class ClienteFtp {
public:
    // `processarEventos` lets the window handle its pending events.
    ClienteFtp(run::RunLog &log, BarraProgresso &barra, std::function<void()> processarEventos);
    ~ClienteFtp();

    // The cancel check, asked between network waits.
    void SetCancelamento(Cancelamento cancelado) { cancelado_ = std::move(cancelado); }
    // Time bounds of the requests, and the most bytes of a name listing.
    void DefinirLimites(const LimitesRede &limites, int64_t maximoListagem) {
        limites_ = limites;
        maximoListagem_ = maximoListagem;
    }

    // Uploads `arquivo` (full path) into the directory config.diretorio below the login directory.
    // Throws ErroFtp (or PortaInvalida for a port text that is not a number, before any connection).
    void EnviarArquivoFtp(const ConfiguracaoFtp &config, const std::string &arquivo);

    // True when the name listing (NLST) of the current directory holds a line exactly equal to `nome`
    // (case-sensitive, whole line, no trimming). Needs the connection of an upload in progress.
    bool ExisteDiretorioFtp(const std::string &nome);

    // Progress handlers; reads (the listing) and writes (the upload) alike.
    void FtpPadraoWorkBegin(ModoTransferencia modo, int64_t total);
    void FtpPadraoWork(ModoTransferencia modo, int64_t bytes);
    void FtpPadraoWorkEnd(ModoTransferencia modo);

private:
    struct Conexao;

    run::RunLog &log_;
    BarraProgresso &barra_;
    std::function<void()> processarEventos_;
    std::unique_ptr<Conexao> conexao_;
    int64_t totalEsperado_ = 0;
    Cancelamento cancelado_;
    LimitesRede limites_;
    int64_t maximoListagem_ = 4 << 20;
};

// One progress line: "45% Transferidos... 1235 de 2743 kBytes".
std::string LinhaProgressoFtp(int64_t bytes, int64_t total);
int PercentualFtp(int64_t bytes, int64_t total);

} // namespace tarvo::delivery
