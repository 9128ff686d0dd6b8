/*
 * Reads and rewrites the record of which archives each run wrote. Ler opens the file without
 * following links and accepts only a regular file within kTamanhoMaximo. Interpretar then checks
 * the header line and parses one tab-separated line per run, throwing on any malformed line.
 * Registrar takes a lock file beside the record and reads the existing runs, ignoring a damaged
 * record. It keeps only runs with an archive still present, appends the new run and writes the
 * whole text with owner-only access.
 */
#include "run/RegistroExecucoes.h"

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "run/EscaparCampo.h"

#include <charconv>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvo::run {
namespace {

constexpr std::string_view kCabecalho = "TarvoBackup ArquivosExecucoes 1";
constexpr auto kEsperaTrava = std::chrono::seconds(10);

// Returns false for a trailing lone backslash, an unknown escape or an empty result, so an empty
// path field makes its line invalid; the characters a, \, t, b give "a", a tab, "b".
bool Desescapar(std::string_view campo, std::string &saida) {
    saida.clear();
    for (size_t i = 0; i < campo.size(); ++i) {
        if (campo[i] != '\\') {
            saida += campo[i];
            continue;
        }
        if (++i == campo.size())
            return false;
        switch (campo[i]) {
        case '\\':
            saida += '\\';
            break;
        case 't':
            saida += '\t';
            break;
        case 'r':
            saida += '\r';
            break;
        case 'n':
            saida += '\n';
            break;
        default:
            return false;
        }
    }
    return !saida.empty();
}

// The file's bytes, opened without following a link and read up to the bound; nullopt when it does not exist.
std::optional<std::string> LerBytes(const fs::path &arquivo) {
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::runtime_error(arquivo.string() + ": " + std::generic_category().message(errno));
    }
    struct stat st {};
    // The checks use the descriptor already opened, so the size and type tested belong to the file
    // that is then read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > RegistroExecucoes::kTamanhoMaximo) {
        ::close(fd);
        throw std::runtime_error(arquivo.string() + ": não é um registro de execuções (tamanho ou tipo)");
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t lidos = 0;
    while (lidos < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + lidos, bytes.size() - lidos);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero read ends the loop early if the file shrank; the string is then cut to the bytes
        // actually read.
        if (n <= 0)
            break;
        lidos += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(lidos);
    return bytes;
}

std::vector<ExecucaoRegistrada> Interpretar(const std::string &bytes, const fs::path &arquivo) {
    std::vector<ExecucaoRegistrada> execucoes;
    auto invalido = [&arquivo](size_t linha) {
        return std::runtime_error(arquivo.string() + ": linha " + std::to_string(linha) + " inválida");
    };
    size_t inicio = 0, numero = 0;
    while (inicio < bytes.size()) {
        size_t fim = bytes.find('\n', inicio);
        if (fim == std::string::npos)
            fim = bytes.size();
        const std::string_view linha(bytes.data() + inicio, fim - inicio);
        inicio = fim + 1;
        // The first line must match the header exactly; numero is incremented before use, so error
        // messages count lines from 1.
        if (numero++ == 0) {
            if (linha != kCabecalho)
                throw invalido(numero);
            continue;
        }
        if (linha.empty())
            continue;
        ExecucaoRegistrada execucao;
        size_t tab = linha.find('\t');
        if (tab == std::string_view::npos)
            throw invalido(numero);
        // The id must fill the whole first field: "12x" or an empty field is rejected.
        auto [p, ec] = std::from_chars(linha.data(), linha.data() + tab, execucao.idTrabalho);
        if (ec != std::errc() || p != linha.data() + tab)
            throw invalido(numero);
        // Every field after the id is a path; "5" followed by a lone tab fails, because Desescapar
        // refuses the empty field.
        while (tab != std::string_view::npos) {
            const size_t proximo = linha.find('\t', tab + 1);
            const std::string_view campo =
                linha.substr(tab + 1, proximo == std::string_view::npos ? std::string_view::npos : proximo - tab - 1);
            std::string caminho;
            if (!Desescapar(campo, caminho))
                throw invalido(numero);
            execucao.arquivos.push_back(std::move(caminho));
            tab = proximo;
        }
        execucoes.push_back(std::move(execucao));
    }
    // Only a file with no bytes gets here; a file holding just the header yields no runs.
    if (numero == 0)
        throw std::runtime_error(arquivo.string() + ": vazio");
    return execucoes;
}

bool AlgumExiste(const ExecucaoRegistrada &execucao) {
    for (const std::string &caminho : execucao.arquivos) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link still counts as present; an
        // error counts as absent.
        if (fs::exists(fs::symlink_status(caminho, ec)))
            return true;
    }
    return false;
}

} // namespace

RegistroExecucoes::RegistroExecucoes(fs::path pasta) : arquivo_(std::move(pasta) / kNomeArquivo) {}

std::vector<ExecucaoRegistrada> RegistroExecucoes::Ler() const {
    const std::optional<std::string> bytes = LerBytes(arquivo_);
    if (!bytes)
        return {};
    return Interpretar(*bytes, arquivo_);
}

void RegistroExecucoes::Registrar(int32_t idTrabalho, const std::vector<std::string> &arquivos) {
    if (arquivos.empty())
        return;
    fs::path trava = arquivo_;
    trava += ".trava";
    // The separate ".trava" file is held across the read and the rewrite, so two runs cannot each
    // drop the other's line; after kEsperaTrava Registrar throws.
    platform::FileLock lock = platform::FileLock::Acquire(trava, kEsperaTrava);
    if (!lock.Held())
        throw std::system_error(EWOULDBLOCK, std::generic_category(), trava.string());
    std::vector<ExecucaoRegistrada> execucoes;
    try {
        execucoes = Ler();
    } catch (const std::runtime_error &) {
        // A damaged record only costs the grouping of older archives into runs: each becomes a point of its own.
    }
    std::string texto(kCabecalho);
    texto += '\n';
    for (const ExecucaoRegistrada &execucao : execucoes) {
        // Runs whose archives are all gone are left out, so the file shrinks as archives are
        // removed.
        if (!AlgumExiste(execucao))
            continue;
        texto += std::to_string(execucao.idTrabalho);
        for (const std::string &caminho : execucao.arquivos)
            texto += '\t' + EscaparCampo(caminho, true);
        texto += '\n';
    }
    texto += std::to_string(idTrabalho);
    for (const std::string &caminho : arquivos)
        texto += '\t' + EscaparCampo(caminho, true);
    texto += '\n';
    platform::WriteFileAtomically(arquivo_, texto, platform::NewFileAccess::OwnerOnly);
}

} // namespace tarvo::run
