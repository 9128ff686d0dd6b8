#pragma once
// The web-update component: one check reads the information page (following its redirections), compares the
// page's version with the program's, downloads the new program file into the target folder, verifies the
// publisher's signature and starts the file. It asks the program through its events, as the program's own
// answers decide (take every newer version, never show an information window, overwrite, show the notice).
#include "update/ConfiguracaoAtualizacao.h"
#include "update/PaginaInformacao.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tarvo::update {

enum class ResultadoVerificacao {
    SemAtualizacao, // page unreadable, a required tag missing, not newer, or declined: nothing happened
    Recusada,       // a newer version that cannot be trusted (no key, no or a bad signature, a bad file name)
    DownloadFalhou, // no length header, fewer bytes than announced, or the file could not be written
    FalhaAoIniciar, // verified and saved, but could not be started
    Iniciada,       // the new file runs; the program is to end
};

class TAtualizadorWeb {
public:
    struct TProductInfo {
        std::string URL;     // the information page
        std::string Version; // the running program's version
    };
    struct TOptions {
        bool uoRunUpdate = true; // start the downloaded file
        bool uoTerminate = true; // the program ends once the file runs (the caller ends it on Iniciada)
        bool uoOverwrite = true; // default answer of the file-exists event
    };

    TProductInfo ProductInfo;
    std::filesystem::path TargetFolder;
    TOptions Options;
    ConfiguracaoAtualizacao Configuracao; // the publisher's key and the network limits

    std::function<void(const std::string &atual, bool &podeAtualizar, const std::string &nova)> OnUpdateAvailable;
    std::function<void(bool &mostrarInformacao, bool &verificarNovamente)> OnBeforeShowInfo;
    std::function<void(const std::string &arquivo, bool &sobrescrever)> OnClientFileExists;
    std::function<void(const std::string &arquivo)> OnBeforeDownload;
    std::function<void(std::uint64_t total, std::uint64_t recebidos)> OnDownload;
    std::function<void(const std::string &arquivo)> OnAfterDownload;
    // A refused or failed update, which must not pass silently (an unreadable page or an older version does).
    std::function<void(const std::string &mensagem)> OnLog;

    ResultadoVerificacao CheckForUpdate();

    // The tags of the last page read (after its redirections); empty when none could be read.
    const TagsPagina &Informacao() const { return informacao_; }

private:
    bool LerInformacao();
    ResultadoVerificacao BaixarEIniciar(const std::string &versaoNova);
    void Registrar(const std::string &mensagem);
    bool Interrompido() const;

    TagsPagina informacao_;
};

} // namespace tarvo::update
