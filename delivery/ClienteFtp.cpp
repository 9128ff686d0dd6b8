#include "delivery/ClienteFtp.h"

#include "delivery/ClienteSmtp.h"
#include "delivery/SessaoCurl.h"
#include "run/RunLog.h"

#include <cstdio>
#include <filesystem>

namespace tarvo::delivery {

struct ClienteFtp::Conexao {
    SessaoCurl sessao;
    std::string host;
    int porta = 21;
};

namespace {

struct ArquivoC {
    std::FILE *f = nullptr;
    ~ArquivoC() {
        if (f)
            std::fclose(f);
    }
};

struct Envio {
    ClienteFtp *cliente;
    std::FILE *f;
    int64_t enviados = 0;
};

struct Listagem {
    ClienteFtp *cliente;
    std::string texto;
};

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

size_t ReceberListagem(char *dados, size_t tamanho, size_t quantos, void *destino) {
    auto *l = static_cast<Listagem *>(destino);
    l->texto.append(dados, tamanho * quantos);
    l->cliente->FtpPadraoWork(ModoTransferencia::Leitura, static_cast<int64_t>(l->texto.size()));
    return tamanho * quantos;
}

// Names sent in commands must not carry line breaks (they would add commands of their own).
void RecusarQuebras(const std::string &valor, const char *oQue) {
    if (valor.find_first_of("\r\n") != std::string::npos)
        throw ErroFtp(std::string(oQue) + " contém quebra de linha");
}

// Lines as the listing's text gives them: CR LF, LF or a lone CR end a line.
std::vector<std::string> Linhas(const std::string &texto) {
    std::vector<std::string> linhas;
    std::string atual;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\r' || c == '\n') {
            linhas.push_back(atual);
            atual.clear();
            if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n')
                ++i;
        } else {
            atual += c;
        }
    }
    if (!atual.empty())
        linhas.push_back(atual);
    return linhas;
}

} // namespace

int PercentualFtp(int64_t bytes, int64_t total) {
    return total != 0 ? static_cast<int>(bytes * 100 / total) : 0;
}

std::string LinhaProgressoFtp(int64_t bytes, int64_t total) {
    return std::to_string(PercentualFtp(bytes, total)) + "% Transferidos... " + std::to_string(bytes / 1024) + " de " +
           std::to_string(total / 1024) + " kBytes";
}

ClienteFtp::ClienteFtp(run::RunLog &log, BarraProgresso &barra, std::function<void()> processarEventos)
    : log_(log), barra_(barra), processarEventos_(std::move(processarEventos)) {}

ClienteFtp::~ClienteFtp() = default;

void ClienteFtp::FtpPadraoWorkBegin(ModoTransferencia, int64_t total) {
    if (processarEventos_)
        processarEventos_();
    totalEsperado_ = total;
    barra_.MostrarProgresso(true);
}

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

bool ClienteFtp::ExisteDiretorioFtp(const std::string &nome) {
    if (!conexao_)
        throw ErroFtp("não conectado ao servidor de FTP");
    SessaoCurl &s = conexao_->sessao;
    CURL *h = s.Handle();
    // NLST without an argument, of the directory the login lands in; libcurl lists in ASCII and goes back to
    // binary for the next transfer.
    const std::string url = MontarUrl("ftp", conexao_->host, conexao_->porta, "");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    Listagem listagem{this, {}};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ReceberListagem);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &listagem);

    FtpPadraoWorkBegin(ModoTransferencia::Leitura, 0);
    const CURLcode r = s.Executar(processarEventos_);
    FtpPadraoWorkEnd(ModoTransferencia::Leitura);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    if (r != CURLE_OK)
        throw ErroFtp(s.ErroTexto());

    for (const std::string &linha : Linhas(listagem.texto))
        if (linha == nome)
            return true;
    return false;
}

void ClienteFtp::EnviarArquivoFtp(const ConfiguracaoFtp &config, const std::string &arquivo) {
    const std::string diretorio = config.diretorio;
    // A connection left open by an earlier upload is closed first (QUIT).
    conexao_.reset();

    const int porta = ConverterPorta(config.porta);
    if (porta < 1 || porta > 65535)
        throw PortaInvalida("porta de FTP inválida: " + config.porta);
    RecusarQuebras(diretorio, "o diretório de destino");
    RecusarQuebras(config.usuario, "o usuário");
    RecusarQuebras(config.senha, "a senha");

    const std::filesystem::path caminho(arquivo);
    const std::string nomeArquivo = caminho.filename().string();
    ArquivoC origem;
    origem.f = std::fopen(arquivo.c_str(), "rb");
    if (!origem.f)
        throw ErroFtp("não foi possível abrir o arquivo \"" + arquivo + "\"");
    std::error_code ec;
    const auto tamanho = std::filesystem::file_size(caminho, ec);

    conexao_ = std::make_unique<Conexao>();
    conexao_->host = config.host;
    conexao_->porta = porta;
    SessaoCurl &s = conexao_->sessao;
    CURL *h = s.Handle();
    s.ConfigurarTls();
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Classic PASV: every server knows it (EPSV data connections fail with some TLS servers).
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    if (!config.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, config.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, config.senha.c_str());
    }

    // Connect, log in and look for the directory (the listing is the first request of the connection).
    const bool existe = ExisteDiretorioFtp(diretorio);

    // MKD when missing, CWD, STOR under the archive's own name, all on the same connection.
    curl_slist *comandos = nullptr;
    if (!existe)
        comandos = curl_slist_append(comandos, ("MKD " + diretorio).c_str());
    struct Liberar {
        curl_slist *&l;
        ~Liberar() { curl_slist_free_all(l); }
    } liberar{comandos};
    curl_easy_setopt(h, CURLOPT_QUOTE, comandos);
    const std::string url =
        MontarUrl("ftp", config.host, porta, diretorio.empty() ? nomeArquivo : diretorio + "/" + nomeArquivo);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_APPEND, 0L);
    Envio envio{this, origem.f};
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &LerArquivo);
    curl_easy_setopt(h, CURLOPT_READDATA, &envio);
    if (!ec)
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(tamanho));

    FtpPadraoWorkBegin(ModoTransferencia::Escrita, ec ? 0 : static_cast<int64_t>(tamanho));
    const CURLcode r = s.Executar(processarEventos_);
    FtpPadraoWorkEnd(ModoTransferencia::Escrita);
    curl_easy_setopt(h, CURLOPT_QUOTE, nullptr);
    if (r != CURLE_OK) {
        const std::string erro = s.ErroTexto();
        conexao_.reset();
        throw ErroFtp(erro);
    }
    // QUIT.
    conexao_.reset();
}

} // namespace tarvo::delivery
