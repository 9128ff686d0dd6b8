/*
 * Builds folder paths ending in '/' and searches a folder tree for a file by exact name:
 * ProcurarArquivos walks depth first, listing a folder's match before entering its sorted
 * subfolders, and LocalizarArquivo keeps the first hit of that walk.
 */
#include "run/UtilitariosSistema.h"

#include "platform/Environment.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tarvo::run {

namespace {

std::string ComBarra(std::string pasta) {
    // An empty string becomes "/".
    if (pasta.empty() || pasta.back() != '/')
        pasta += '/';
    return pasta;
}

} // namespace

std::string LerVariavelAmbiente(const std::string &nome) {
    return platform::GetEnvOr(nome, "");
}

std::string PastaTemporaria() {
    return ComBarra(platform::UserTempFolder().string());
}

std::string PastaDoPrograma(const std::string &nome) {
    return ComBarra(platform::ProgramFolder().string()) + nome;
}

void ProcurarArquivos(std::vector<std::string> &lista, const std::string &pasta, const std::string &nome,
                      const std::function<void()> &processarEventos) {
    std::string base = ComBarra(pasta);
    std::vector<std::string> arquivos, subpastas;
    std::error_code ec;
    // A listing error ends this folder's loop unreported: what was read so far is still used, and
    // an unreadable folder adds nothing.
    for (fs::directory_iterator it(base, fs::directory_options::skip_permission_denied, ec), fim; !ec && it != fim;
         it.increment(ec)) {
        const auto &entrada = *it;
        std::string nomeEntrada = entrada.path().filename().string();
        std::error_code ecTipo;
        if (entrada.is_directory(ecTipo)) {
            // is_directory follows links, so links to folders are told apart by is_symlink and
            // skipped, like names starting with a dot.
            if (!entrada.is_symlink(ecTipo) && !nomeEntrada.empty() && nomeEntrada[0] != '.')
                subpastas.push_back(nomeEntrada);
        } else if (nomeEntrada == nome) {
            // A folder holds at most one entry of a given name, so arquivos has at most one
            // element.
            arquivos.push_back(nomeEntrada);
        }
    }
    std::sort(subpastas.begin(), subpastas.end());
    for (const auto &a : arquivos)
        lista.push_back(base + a);
    // processarEventos runs once per subfolder here, before any is searched, and again after each
    // subfolder's search below.
    for (size_t i = 0; i < subpastas.size(); ++i) {
        if (processarEventos)
            processarEventos();
    }
    for (const auto &sub : subpastas) {
        ProcurarArquivos(lista, base + sub, nome, processarEventos);
        if (processarEventos)
            processarEventos();
    }
}

std::string LocalizarArquivo(const std::string &nome, const std::string &pasta, bool pastaEhVariavel,
                             const std::function<void()> &processarEventos) {
    std::string origem = pastaEhVariavel ? LerVariavelAmbiente(pasta) : pasta;
    if (origem.empty())
        return {};
    std::vector<std::string> lista;
    ProcurarArquivos(lista, origem, nome, processarEventos);
    if (lista.empty())
        return {};
    // The cut counts bytes of the path.
    return lista.front().substr(0, 255);
}

} // namespace tarvo::run
