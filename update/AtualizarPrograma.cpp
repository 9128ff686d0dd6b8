/*
 * Chooses the start-up update path. An installed program only logs, and an instance under the
 * update file's name acts as the updater. Any other instance removes a leftover update file and
 * runs one web check. Atualizacao binds the component's events to the environment's notice and
 * log: it says yes to updating, no to the information window and yes to overwriting. It holds the
 * environment by reference, so the environment must outlive Verificar. The updater path ends the
 * old instances, replaces the installed file through SubstituirArquivo, restarts it whatever the
 * outcome, and always returns ProgramaSubstituido.
 */
#include "update/AtualizarPrograma.h"

#include "platform/CopiarArquivo.h"
#include "platform/UtilitariosProcesso.h"
#include "update/AtualizadorWeb.h"
#include "update/ExcluirComTentativas.h"
#include "update/FinalizarInstancias.h"
#include "update/NomesAtualizacao.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tarvo::update {

namespace {

void Registrar(const AmbienteAtualizacao &ambiente, const std::string &mensagem) {
    if (ambiente.log)
        ambiente.log(mensagem);
}

// The program's answers to the component's events.
class Atualizacao {
public:
    explicit Atualizacao(const AmbienteAtualizacao &ambiente) : ambiente_(ambiente) {}

    // Every newer version is accepted; neither version string is looked at.
    void AtualizadorWebUpdateAvailable(const std::string &, bool &podeAtualizar, const std::string &) {
        podeAtualizar = true;
    }
    void AtualizadorWebBeforeShowInfo(bool &mostrarInformacao, bool &) { mostrarInformacao = false; }
    void AtualizadorWebClientFileExists(const std::string &, bool &sobrescrever) { sobrescrever = true; }
    void AtualizadorWebBeforeDownload(const std::string &) {
        // The notice is optional: without a window these event handlers do nothing.
        if (ambiente_.aviso)
            ambiente_.aviso->Mostrar();
    }
    void AtualizadorWebDownload(std::uint64_t total, std::uint64_t recebidos) {
        if (ambiente_.aviso)
            ambiente_.aviso->Progresso(total, recebidos);
    }
    void AtualizadorWebAfterDownload(const std::string &) {
        if (ambiente_.aviso)
            ambiente_.aviso->Destruir();
    }

    // A fresh component is made for each check. It copies the configuration, including the pointer
    // to the interrupt flag, so an interrupt set by the caller still reaches its requests.
    ResultadoVerificacao Verificar(const fs::path &pasta) {
        TAtualizadorWeb AtualizadorWeb;
        AtualizadorWeb.ProductInfo.URL = ambiente_.configuracao.enderecoPagina;
        AtualizadorWeb.ProductInfo.Version = ambiente_.versao;
        AtualizadorWeb.TargetFolder = pasta;
        AtualizadorWeb.Configuracao = ambiente_.configuracao;
        AtualizadorWeb.OnUpdateAvailable = [this](const std::string &a, bool &p, const std::string &n) {
            AtualizadorWebUpdateAvailable(a, p, n);
        };
        AtualizadorWeb.OnBeforeShowInfo = [this](bool &m, bool &v) { AtualizadorWebBeforeShowInfo(m, v); };
        AtualizadorWeb.OnClientFileExists = [this](const std::string &a, bool &s) {
            AtualizadorWebClientFileExists(a, s);
        };
        AtualizadorWeb.OnBeforeDownload = [this](const std::string &a) { AtualizadorWebBeforeDownload(a); };
        AtualizadorWeb.OnDownload = [this](std::uint64_t t, std::uint64_t r) { AtualizadorWebDownload(t, r); };
        AtualizadorWeb.OnAfterDownload = [this](const std::string &a) { AtualizadorWebAfterDownload(a); };
        AtualizadorWeb.OnLog = [this](const std::string &m) { Registrar(ambiente_, m); };
        return AtualizadorWeb.CheckForUpdate();
    }

private:
    const AmbienteAtualizacao &ambiente_;
};

// Puts a copy of `origem` in place of `instalado`: the copy is written beside it with the installed file's
// permissions, flushed, and renamed over it, so the installed program is never half a file.
bool SubstituirArquivo(const fs::path &origem, const fs::path &instalado, std::string *erro) {
    // 0755 is used when the installed file cannot be stat'ed, for example when it does not exist
    // yet. Otherwise its permission bits, including setuid, setgid and sticky, are kept.
    mode_t modo = 0755;
    struct stat atual {};
    if (::stat(instalado.c_str(), &atual) == 0)
        modo = atual.st_mode & 07777;
    std::string modelo = instalado.string() + ".XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    const int fd = ::mkstemp(nome.data());
    if (fd < 0) {
        *erro = "não foi possível criar o arquivo temporário";
        return false;
    }
    ::close(fd);
    // The descriptor from mkstemp is closed at once; from here on only the reserved name is used.
    const fs::path temporario = nome.data();
    bool ok = false;
    // An exception thrown by the copy becomes the error text instead of escaping to the caller.
    try {
        platform::CopiarArquivo(origem.string(), temporario.string());
        // The copy is reopened only to fsync it, so the rename never exposes a file whose bytes
        // are not yet on disk.
        const int copia = ::open(temporario.c_str(), O_RDONLY);
        ok = copia >= 0 && ::fsync(copia) == 0;
        if (copia >= 0)
            ::close(copia);
        // The permissions are set on the temporary file before it takes the installed name, so the
        // name never points at a file with the wrong mode.
        ok = ok && ::chmod(temporario.c_str(), modo) == 0 && ::rename(temporario.c_str(), instalado.c_str()) == 0;
        if (!ok)
            *erro = "não foi possível gravar " + instalado.string();
    } catch (const std::exception &e) {
        *erro = e.what();
    }
    // Any failure, whether thrown or returned, removes the temporary file so that no ".XXXXXX"
    // leftovers stay beside the program.
    if (!ok) {
        std::error_code ec;
        fs::remove(temporario, ec);
    }
    return ok;
}

// The running instances are ended before the replacement so the installed file is not in use while
// it is swapped.
ResultadoAtualizacao AtualizarComoInstalador(const AmbienteAtualizacao &ambiente, const fs::path &pasta) {
    const fs::path instalado = pasta / kProgramaInstalado;
    FinalizarInstancias(instalado, ambiente.configuracao.esperaFimInstancias);
    std::string erro;
    if (!SubstituirArquivo(ambiente.executavel, instalado, &erro))
        Registrar(ambiente, "O programa não pôde ser substituído pela atualização: " + erro + ".");
    // Also when the replacement failed: the installed program, old or new, runs again.
    auto processo = platform::ExecutarPrograma(instalado.string(), "/AUTORUN");
    if (processo)
        processo->Release();
    else
        Registrar(ambiente, "O programa " + instalado.string() + " não pôde ser iniciado.");
    // Returned on every path, so the updater instance always ends.
    return ResultadoAtualizacao::ProgramaSubstituido;
}

} // namespace

bool EhInstanciaAtualizadora(const fs::path &executavel) {
    return executavel.filename() == kArquivoAtualizacao;
}

ResultadoAtualizacao AtualizarPrograma(const AmbienteAtualizacao &ambiente) {
    // The package manager owns the file, so no leftover is removed and no page is asked.
    if (ambiente.instalado) {
        Registrar(ambiente, "Programa instalado pelo sistema: o gerenciador de pacotes o atualiza.");
        return ResultadoAtualizacao::Continuar;
    }
    const fs::path pasta = ambiente.executavel.parent_path();
    if (EhInstanciaAtualizadora(ambiente.executavel))
        return AtualizarComoInstalador(ambiente, pasta);

    // The updater that started this instance may still be ending.
    const fs::path sobra = pasta / kArquivoAtualizacao;
    // Retries with the configured count and interval, and stops early on the interrupt flag. A
    // failure is only logged, and the check below runs anyway.
    if (!ExcluirComTentativas(sobra, ambiente.configuracao.tentativasExclusao, ambiente.configuracao.intervaloExclusao,
                              ambiente.configuracao.http.interromper))
        Registrar(ambiente, "Não foi possível excluir o arquivo " + sobra.string() +
                                " da atualização anterior; a inicialização continua.");

    Atualizacao atualizacao(ambiente);
    // Only Iniciada ends the program; refusals, failed downloads and failed starts all let the
    // start-up continue.
    return atualizacao.Verificar(pasta) == ResultadoVerificacao::Iniciada ? ResultadoAtualizacao::AtualizacaoIniciada
                                                                          : ResultadoAtualizacao::Continuar;
}

} // namespace tarvo::update
