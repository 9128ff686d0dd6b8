/*
 * Carries out one update check. LerInformacao follows the information page's redirection tags to
 * the final page and stores its tags in informacao_, which every later step reads, so
 * CheckForUpdate must read the page before anything else. CheckForUpdate compares the page's
 * version with the running one and asks the events. BaixarEIniciar then downloads into a temporary
 * file beside the target, fetches the detached signature at the download address plus ".sig" and
 * verifies it. Only then does it make the file executable, rename it into place and start it.
 * Refusals and failures go to OnLog; quiet outcomes return SemAtualizacao.
 */
#include "update/AtualizadorWeb.h"

#include "platform/UtilitariosProcesso.h"
#include "update/AssinaturaArquivo.h"
#include "update/ComparacaoVersao.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tarvo::update {

namespace {

// Returns an empty string when the tag is absent, so callers treat a missing tag and an empty one
// alike.
std::string Tag(const TagsPagina &tags, const char *nome) {
    auto it = tags.find(nome);
    return it == tags.end() ? std::string() : it->second;
}

// The download is saved under a plain file name in the target folder, never a path that leads elsewhere.
bool NomeDeArquivoSimples(const std::string &nome) {
    // For example "../x" and "a/b" are rejected, while "tarvo-novo" passes.
    return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos &&
           nome.find('\\') == std::string::npos && nome.find('\0') == std::string::npos;
}

// A file created in the target folder, removed when the download is not taken.
class ArquivoTemporario {
public:
    // mkstemp rewrites the trailing XXXXXX in place, so the template is copied into a writable
    // NUL-terminated buffer. On failure fd_ stays -1 and caminho_ stays empty, and the destructor
    // and callers check for both.
    explicit ArquivoTemporario(const fs::path &destino) {
        std::string modelo = destino.string() + ".XXXXXX";
        std::vector<char> nome(modelo.begin(), modelo.end());
        nome.push_back('\0');
        fd_ = ::mkstemp(nome.data());
        if (fd_ >= 0)
            caminho_ = nome.data();
    }
    // Closes first, then removes whatever path is still held; after a successful Renomear the path
    // is empty and nothing is removed.
    ~ArquivoTemporario() {
        Fechar();
        if (!caminho_.empty()) {
            std::error_code ec;
            fs::remove(caminho_, ec);
        }
    }
    ArquivoTemporario(const ArquivoTemporario &) = delete;
    ArquivoTemporario &operator=(const ArquivoTemporario &) = delete;

    int Fd() const { return fd_; }
    const fs::path &Caminho() const { return caminho_; }
    // Calls fsync before close so the bytes are on disk before the signature check and the rename.
    // fd_ is reset even when either call fails, so a second call returns true without touching the
    // descriptor.
    bool Fechar() {
        if (fd_ < 0)
            return true;
        const bool ok = ::fsync(fd_) == 0 && ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }
    // Gives the file its final name; it is then no longer removed.
    bool Renomear(const fs::path &destino) {
        // rename replaces an existing destination. Because the temporary file sits in the target's
        // own folder, the move stays on one file system.
        if (::rename(caminho_.c_str(), destino.c_str()) != 0)
            return false;
        caminho_.clear();
        return true;
    }

private:
    int fd_ = -1;
    fs::path caminho_;
};

// Falhou and Completo share the generic text after the switch.
const char *TextoResultado(ResultadoDownload r) {
    switch (r) {
    case ResultadoDownload::SemTamanho:
        return "a resposta do servidor não informa o tamanho do arquivo";
    case ResultadoDownload::Incompleto:
        return "o número de bytes recebidos difere do tamanho informado";
    case ResultadoDownload::GrandeDemais:
        return "o arquivo é grande demais";
    case ResultadoDownload::Interrompido:
        return "o programa está sendo encerrado";
    case ResultadoDownload::Falhou:
    case ResultadoDownload::Completo:
        break;
    }
    return "o arquivo não pôde ser obtido";
}

} // namespace

// A null flag means the check cannot be interrupted.
bool TAtualizadorWeb::Interrompido() const {
    return Configuracao.http.interromper && Configuracao.http.interromper->load();
}

void TAtualizadorWeb::Registrar(const std::string &mensagem) {
    if (OnLog)
        OnLog(mensagem);
}

bool TAtualizadorWeb::LerInformacao() {
    // Cleared first so that a failed read leaves Informacao() empty.
    informacao_.clear();
    std::string endereco = ProductInfo.URL;
    // One deadline for the whole chain: a chain of slow pages ends with it, not after each page's own bound.
    const auto prazo = Relogio::now() + Configuracao.tempoMaximoPagina;
    // salto goes from 0 to the maximum inclusive, so a maximum of 2 allows up to three pages. An
    // empty redirection address ends the loop and yields false.
    for (int salto = 0; !endereco.empty() && salto <= Configuracao.maximoRedirecionamentosPagina; ++salto) {
        auto pagina = LerEndereco(endereco, Configuracao.http, Configuracao.limitePagina, prazo);
        if (!pagina)
            return false;
        TagsPagina tags = LerTagsPagina(*pagina);
        const std::string redirecionamento = Tag(tags, kTagRedirecionamento);
        if (redirecionamento.empty()) {
            informacao_ = std::move(tags);
            return true;
        }
        endereco = redirecionamento;
    }
    return false; // no address, or redirections without end
}

ResultadoVerificacao TAtualizadorWeb::CheckForUpdate() {
    // An unreadable page, a missing product or version tag, or a version that is not newer all end
    // quietly, with nothing logged.
    if (!LerInformacao())
        return ResultadoVerificacao::SemAtualizacao;
    const std::string versaoNova = Tag(informacao_, kTagVersao);
    if (Tag(informacao_, kTagProduto).empty() || versaoNova.empty())
        return ResultadoVerificacao::SemAtualizacao;
    if (!VersaoMaisNova(versaoNova, ProductInfo.Version))
        return ResultadoVerificacao::SemAtualizacao;

    // Defaults to false, so without an OnUpdateAvailable handler nothing is downloaded.
    bool podeAtualizar = false;
    if (OnUpdateAvailable)
        OnUpdateAvailable(ProductInfo.Version, podeAtualizar, versaoNova);
    if (!podeAtualizar)
        return ResultadoVerificacao::SemAtualizacao;
    bool mostrarInformacao = true, verificarNovamente = false;
    if (OnBeforeShowInfo)
        OnBeforeShowInfo(mostrarInformacao, verificarNovamente); // this component has no information window
    return BaixarEIniciar(versaoNova);
}

ResultadoVerificacao TAtualizadorWeb::BaixarEIniciar(const std::string &versaoNova) {
    const std::string recusa = "Atualização para a versão " + versaoNova + " recusada: ";
    // Nothing is downloaded that could not be verified.
    if (Configuracao.chavePublicaPem.empty()) {
        Registrar(recusa + "nenhuma chave pública de publicação foi configurada nesta compilação.");
        return ResultadoVerificacao::Recusada;
    }
    const std::string endereco = Tag(informacao_, kTagDownload);
    const std::string nome = Tag(informacao_, kTagNomeCliente);
    if (endereco.empty() || !NomeDeArquivoSimples(nome)) {
        Registrar(recusa + "a página de atualização não indica um arquivo válido.");
        return ResultadoVerificacao::Recusada;
    }
    const fs::path destino = TargetFolder / nome;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link at the target also counts as an
    // existing file.
    if (fs::exists(fs::symlink_status(destino, ec))) {
        bool sobrescrever = Options.uoOverwrite;
        if (OnClientFileExists)
            OnClientFileExists(destino.string(), sobrescrever);
        if (!sobrescrever)
            return ResultadoVerificacao::SemAtualizacao;
    }

    // OnBeforeDownload runs even when the temporary file could not be created. In that case the
    // download is skipped and reported as Falhou, and OnAfterDownload still closes the notice.
    ArquivoTemporario temporario(destino);
    if (OnBeforeDownload)
        OnBeforeDownload(destino.string());
    ResultadoDownload resultado = ResultadoDownload::Falhou;
    if (temporario.Fd() >= 0)
        resultado = Baixar(endereco, temporario.Fd(), Configuracao.http, Configuracao.limiteDownload, OnDownload);
    // A download that succeeded but could not be flushed or closed becomes Falhou; other results
    // keep their own reason.
    if (!temporario.Fechar() && resultado == ResultadoDownload::Completo)
        resultado = ResultadoDownload::Falhou;
    // Runs on every outcome, so the notice opened by OnBeforeDownload is always closed again.
    if (OnAfterDownload)
        OnAfterDownload(destino.string());
    if (resultado != ResultadoDownload::Completo) {
        Registrar("Atualização para a versão " + versaoNova + " não baixada: " + TextoResultado(resultado) + ".");
        return ResultadoVerificacao::DownloadFalhou;
    }

    // The temporary file is removed on every way out below but the last.
    const auto assinatura = LerEndereco(endereco + ".sig", Configuracao.http, Configuracao.limiteAssinatura);
    // Tested after the signature request so that an interrupted end of the program is not logged
    // as a bad signature; temporario's destructor removes the file.
    if (Interrompido())
        return ResultadoVerificacao::SemAtualizacao;
    // Holds the text for a signature that could not be fetched; VerificarAssinatura replaces it
    // with its own reason when it refuses.
    std::string motivo = "a assinatura do arquivo não pôde ser obtida";
    if (!assinatura || !VerificarAssinatura(temporario.Caminho(), *assinatura, Configuracao.chavePublicaPem, &motivo)) {
        Registrar(recusa + motivo + "; o arquivo baixado foi excluído.");
        return ResultadoVerificacao::Recusada;
    }
    // The file becomes executable only after verification. A chmod or rename failure leaves errno
    // for the message, and the destructor removes the temporary file.
    if (::chmod(temporario.Caminho().c_str(), 0755) != 0 || !temporario.Renomear(destino)) {
        Registrar("Atualização para a versão " + versaoNova + " não gravada em " + destino.string() + ": " +
                  std::strerror(errno) + ".");
        return ResultadoVerificacao::DownloadFalhou;
    }
    // With uoRunUpdate off, the verified file stays in place but nothing starts, and the caller
    // sees SemAtualizacao.
    if (!Options.uoRunUpdate || Interrompido())
        return ResultadoVerificacao::SemAtualizacao;
    auto processo = platform::ExecutarPrograma(destino.string(), Tag(informacao_, kTagParametros));
    if (!processo) {
        Registrar("A atualização para a versão " + versaoNova + " não pôde ser iniciada.");
        return ResultadoVerificacao::FalhaAoIniciar;
    }
    processo->Release(); // it outlives this program
    return ResultadoVerificacao::Iniciada;
}

} // namespace tarvo::update
