/*
 * Uploads one file over FTP with libcurl and reports progress to the run log and a progress bar.
 * EnviarArquivoFtp checks the port and the names, opens the file, then builds a Conexao whose
 * SessaoCurl handle is reused for two transfers. ExisteDiretorioFtp lists the login directory
 * through Listagem, and the STOR that follows sends MKD first only when that name was missing. The
 * read and write callbacks call FtpPadraoWork, which divides by totalEsperado_ from the latest
 * FtpPadraoWorkBegin, so each transfer calls Begin before its progress. A cancel seen in either
 * transfer ends the upload with a log line instead of an error.
 */
#include "delivery/ClienteFtp.h"

#include "delivery/ClienteSmtp.h"
#include "delivery/SessaoCurl.h"
#include "run/RunLog.h"

#include <cstdio>
#include <filesystem>

namespace tarvo::delivery {

// Holds the libcurl session for one upload. host and porta are kept so ExisteDiretorioFtp can
// build its listing URL on the same connection. Resetting conexao_ destroys the session, and the
// code relies on that to close the connection.
struct ClienteFtp::Conexao {
    Conexao(Cancelamento cancelado, LimitesRede limites) : sessao(std::move(cancelado), limites) {}
    SessaoCurl sessao;
    std::string host;
    int porta = 21;
};

namespace {

// Closes the FILE on every way out of EnviarArquivoFtp, including the throws after the open.
struct ArquivoC {
    std::FILE *f = nullptr;
    ~ArquivoC() {
        if (f)
            std::fclose(f);
    }
};

// State that LerArquivo receives through CURLOPT_READDATA; enviados is the running total handed to
// the progress handler.
struct Envio {
    ClienteFtp *cliente;
    std::FILE *f;
    int64_t enviados = 0;
};

// The listing, matched against the name as it arrives: only the line in progress is kept, and only while it can
// still equal the name.
struct Listagem {
    Listagem(ClienteFtp *c, const std::string *n, int64_t m) : cliente(c), nome(n), maximo(m) {}
    ClienteFtp *cliente;
    const std::string *nome;
    int64_t maximo;
    int64_t recebidos = 0;
    std::string linha;
    // Set once the current line has outgrown the name; the rest of that line's characters are
    // dropped.
    bool linhaLonga = false;
    bool anteriorCr = false;
    bool achou = false;
    bool excedeu = false;

    // A line counts only if it never grew past the name's length and equals it exactly. The state
    // is reset for the next line either way.
    void FimDeLinha() {
        if (!linhaLonga && linha == *nome)
            achou = true;
        linha.clear();
        linhaLonga = false;
    }
    void Receber(const char *dados, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = dados[i];
            if (c == '\n' && anteriorCr) { // the LF of a CR LF
                anteriorCr = false;
                continue;
            }
            // A CR is remembered so the LF right after it does not end a second, empty line. A
            // lone LF or a lone CR each end a line.
            anteriorCr = c == '\r';
            if (c == '\r' || c == '\n') {
                FimDeLinha();
            } else if (!linhaLonga) {
                // Once the kept text is as long as the name, any further character makes the line
                // longer than the name, so it can no longer match. With the name "dados", the line
                // "dados2" is flagged at its sixth character and never compared.
                if (linha.size() >= nome->size())
                    linhaLonga = true;
                else
                    linha += c;
            }
        }
    }
    // A last line without its line end.
    void Terminar() {
        if (!linha.empty() || linhaLonga)
            FimDeLinha();
    }
};

// libcurl's read callback for the STOR. It returns the bytes read, or 0 at end of file, which ends
// the upload. On a read error it returns CURL_READFUNC_ABORT, which fails the transfer.
size_t LerArquivo(char *destino, size_t tamanho, size_t quantos, void *dados) {
    auto *e = static_cast<Envio *>(dados);
    const size_t n = std::fread(destino, 1, tamanho * quantos, e->f);
    if (n == 0 && std::ferror(e->f))
        return CURL_READFUNC_ABORT;
    if (n > 0) {
        e->enviados += static_cast<int64_t>(n);
        e->cliente->FtpPadraoWork(ModoTransferencia::Escrita, e->enviados);
    }
    return n;
}

// libcurl's write callback for NLST. Returning 0 instead of n makes libcurl stop with a write
// error. excedeu is set so ExisteDiretorioFtp can report the cap rather than libcurl's text. A
// chunk that would carry recebidos past maximo is refused whole.
size_t ReceberListagem(char *dados, size_t tamanho, size_t quantos, void *destino) {
    auto *l = static_cast<Listagem *>(destino);
    const size_t n = tamanho * quantos;
    if (l->recebidos + static_cast<int64_t>(n) > l->maximo) {
        l->excedeu = true;
        return 0;
    }
    l->recebidos += static_cast<int64_t>(n);
    l->Receber(dados, n);
    l->cliente->FtpPadraoWork(ModoTransferencia::Leitura, l->recebidos);
    return n;
}

// Names sent in commands must not carry line breaks (they would add commands of their own).
void RecusarQuebras(const std::string &valor, const char *oQue) {
    if (valor.find_first_of("\r\n") != std::string::npos)
        throw ErroFtp(std::string(oQue) + " contém quebra de linha");
}

} // namespace

// Returns zero when the total is unknown (0), as it is for the listing and for a file whose size
// could not be read. Example: 1264 of 2809 bytes gives 126400 / 2809 = 44.
int PercentualFtp(int64_t bytes, int64_t total) {
    return total != 0 ? static_cast<int>(bytes * 100 / total) : 0;
}

// Sizes are whole kBytes, truncated: 1264000 bytes shows as 1234.
std::string LinhaProgressoFtp(int64_t bytes, int64_t total) {
    return std::to_string(PercentualFtp(bytes, total)) + "% Transferidos... " + std::to_string(bytes / 1024) + " de " +
           std::to_string(total / 1024) + " kBytes";
}

ClienteFtp::ClienteFtp(run::RunLog &log, BarraProgresso &barra, std::function<void()> processarEventos)
    : log_(log), barra_(barra), processarEventos_(std::move(processarEventos)) {}

ClienteFtp::~ClienteFtp() = default;

// Records the total that FtpPadraoWork divides by, after letting the window handle its events.
void ClienteFtp::FtpPadraoWorkBegin(ModoTransferencia, int64_t total) {
    if (processarEventos_)
        processarEventos_();
    totalEsperado_ = total;
    barra_.MostrarProgresso(true);
}

// Called from the libcurl callbacks on each chunk. Events are handled both before and after the
// log line and the bar update.
void ClienteFtp::FtpPadraoWork(ModoTransferencia, int64_t bytes) {
    if (processarEventos_)
        processarEventos_();
    log_.AdicionarLog(LinhaProgressoFtp(bytes, totalEsperado_), 0);
    barra_.DefinirProgresso(PercentualFtp(bytes, totalEsperado_));
    if (processarEventos_)
        processarEventos_();
}

void ClienteFtp::FtpPadraoWorkEnd(ModoTransferencia) {
    if (processarEventos_)
        processarEventos_();
    barra_.MostrarProgresso(false);
}

// Valid only inside an upload, after EnviarArquivoFtp has set up the session (login, TLS, passive
// mode).
bool ClienteFtp::ExisteDiretorioFtp(const std::string &nome) {
    if (!conexao_)
        throw ErroFtp("não conectado ao servidor de FTP");
    SessaoCurl &s = conexao_->sessao;
    CURL *h = s.Handle();
    // NLST without an argument, of the directory the login lands in; libcurl lists in ASCII and goes back to
    // binary for the next transfer.
    const std::string url = MontarUrl("ftp", conexao_->host, conexao_->porta, "");
    // The URL ends at the login directory, so libcurl lists it rather than fetching a file.
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    Listagem listagem(this, &nome, maximoListagem_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ReceberListagem);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &listagem);
    // The listing's size is unknown, so the time bound is set for zero bytes.
    s.LimitarTempo(0);

    FtpPadraoWorkBegin(ModoTransferencia::Leitura, 0);
    const CURLcode r = s.Executar(processarEventos_);
    FtpPadraoWorkEnd(ModoTransferencia::Leitura);
    // DIRLISTONLY is cleared before any throw, so the handle never carries it into the STOR that
    // follows.
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    // Checked before r: the cap also makes libcurl fail, and libcurl's message would hide the
    // reason.
    if (listagem.excedeu)
        throw ErroFtp("a listagem do servidor de FTP passou do limite de " + std::to_string(maximoListagem_ / 1024) +
                      " kBytes");
    if (r != CURLE_OK)
        throw ErroFtp(s.ErroTexto());
    // The last line may lack its line end. It is matched only after the transfer ended well.
    listagem.Terminar();
    return listagem.achou;
}

void ClienteFtp::EnviarArquivoFtp(const ConfiguracaoFtp &config, const std::string &arquivo) {
    const std::string diretorio = config.diretorio;
    // A connection left open by an earlier upload is closed first (QUIT).
    conexao_.reset();

    // Ports outside 1..65535 are refused here, before any connection is made.
    const int porta = ConverterPorta(config.porta);
    if (porta < 1 || porta > 65535)
        throw PortaInvalida("porta de FTP inválida: " + config.porta);
    // Checked before connecting, so a bad value never reaches the server.
    RecusarQuebras(diretorio, "o diretório de destino");
    RecusarQuebras(config.usuario, "o usuário");
    RecusarQuebras(config.senha, "a senha");

    const std::filesystem::path caminho(arquivo);
    const std::string nomeArquivo = caminho.filename().string();
    ArquivoC origem;
    // Opened before connecting, so a missing file fails without touching the network.
    origem.f = std::fopen(arquivo.c_str(), "rb");
    if (!origem.f)
        throw ErroFtp("não foi possível abrir o arquivo \"" + arquivo + "\"");
    // A size that cannot be read leaves ec set. The upload still goes ahead, with no size sent to
    // the server, a time bound for zero bytes and progress held at 0%.
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);

    conexao_ = std::make_unique<Conexao>(cancelado_, limites_);
    conexao_->host = config.host;
    conexao_->porta = porta;
    SessaoCurl &s = conexao_->sessao;
    CURL *h = s.Handle();
    s.ConfigurarTls();
    // CURLUSESSL_TRY asks for AUTH TLS and goes on in the clear when the server refuses it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Classic PASV: every server knows it (EPSV data connections fail with some TLS servers).
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
    // SINGLECWD makes libcurl change into the whole directory path with one CWD before STOR,
    // instead of one CWD per path segment.
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (!config.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, config.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, config.senha.c_str());
    }

    // Connect, log in and look for the directory (the listing is the first request of the connection).
    bool existe = false;
    // Only ErroFtp is caught. If the session was cancelled during the listing, the upload ends
    // quietly; any other failure goes on to the caller.
    try {
        existe = ExisteDiretorioFtp(diretorio);
    } catch (const ErroFtp &) {
        if (!s.Cancelada())
            throw;
        conexao_.reset();
        log_.AdicionarLog("Envio por FTP cancelado: " + nomeArquivo, 0);
        return;
    }

    // MKD when missing, CWD, STOR under the archive's own name, all on the same connection.
    curl_slist *comandos = nullptr;
    // QUOTE commands run before the transfer on the same connection, so MKD happens just before
    // the CWD into the new directory.
    if (!existe)
        comandos = curl_slist_append(comandos, ("MKD " + diretorio).c_str());
    // Frees the list on every exit; on the normal path CURLOPT_QUOTE has already been cleared by
    // then.
    struct Liberar {
        curl_slist *&l;
        ~Liberar() { curl_slist_free_all(l); }
    } liberar{comandos};
    curl_easy_setopt(h, CURLOPT_QUOTE, comandos);
    // The path is relative to the login directory, and an empty diretorio stores the file there.
    // Example: "backup" and "a.tar" give "backup/a.tar".
    const std::string url =
        MontarUrl("ftp", config.host, porta, diretorio.empty() ? nomeArquivo : diretorio + "/" + nomeArquivo);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // Makes libcurl send STOR rather than APPE.
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    Envio envio{this, origem.f};
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &LerArquivo);
    curl_easy_setopt(h, CURLOPT_READDATA, &envio);
    if (!ec)
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));
    s.LimitarTempo(ec ? 0 : static_cast<int64_t>(tamanho));

    FtpPadraoWorkBegin(ModoTransferencia::Escrita, ec ? 0 : static_cast<int64_t>(tamanho));
    const CURLcode r = s.Executar(processarEventos_);
    FtpPadraoWorkEnd(ModoTransferencia::Escrita);
    // Cleared so the MKD is not sent again by a later request on this handle.
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    if (r != CURLE_OK) {
        // Both are read before conexao_.reset(), which destroys the session they come from.
        const std::string erro = s.ErroTexto();
        const bool cancelada = s.Cancelada();
        conexao_.reset();
        if (cancelada) {
            log_.AdicionarLog("Envio por FTP cancelado: " + nomeArquivo, 0);
            return;
        }
        throw ErroFtp(erro);
    }
    // QUIT.
    conexao_.reset();
}

} // namespace tarvo::delivery
