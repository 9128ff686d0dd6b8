/*
 * Picks a job's archives out of a folder tree and prunes them. NomeComCarimbo strips the 14-digit
 * stamp and underscore, then hands the rest to CorrespondeMascara, a backtracking wildcard match.
 * ListarConjuntoRetencao gathers and sorts the matching files, and ExcluirArquivosAntigos removes
 * the first unprotected one once the list outgrows the limit.
 */
#include "run/ExcluirArquivosAntigos.h"

#include "platform/FileAttributes.h"
#include "platform/LetterCase.h"
#include "zip/CommitJournal.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tarvo::run {

namespace {

bool OcultoESistema(const fs::path &caminho) {
    // Both bits must be set: a file that is only hidden, or only system, still counts.
    constexpr uint32_t ambos = platform::kAttrHidden | platform::kAttrSystem;
    return (platform::FileAttributes(caminho) & ambos) == ambos;
}

// Case-insensitive byte order: digits (0x30..0x39) come before letters.
bool MenorSemCaixa(const std::string &a, const std::string &b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = platform::AsciiLower(a[i]), y = platform::AsciiLower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // After an equal folded prefix the shorter name sorts first; equal lengths fall back to plain
    // byte order, so "A" and "a" still get a fixed order.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

bool NomeComCarimbo(std::string_view nome, std::string_view mascara) {
    if (mascara.empty() || mascara.front() != '*')
        return CorrespondeMascara(nome, mascara);
    if (!nome.empty() && nome.front() == '.')
        nome.remove_prefix(1); // a hidden archive is still one of the job's
    constexpr size_t kCarimbo = 14;
    // Example: "20240315143005_dados.zip" has '_' at index 14 and digits before it, so "dados.zip"
    // is matched against "dados.zip"; "copia_dados.zip" fails here, its index 14 being 'p'.
    if (nome.size() <= kCarimbo || nome[kCarimbo] != '_')
        return false;
    for (size_t i = 0; i < kCarimbo; ++i)
        if (nome[i] < '0' || nome[i] > '9')
            return false;
    return CorrespondeMascara(nome.substr(kCarimbo + 1), mascara.substr(1));
}

bool CorrespondeMascara(std::string_view nome, std::string_view mascara) {
    // estrela keeps the last '*' and retorno where its match began; on a mismatch the star takes
    // one more character. Example: "ab.zip" against "*.zip": the star absorbs "a" and "b", then
    // ".zip" matches.
    size_t n = 0, m = 0, estrela = std::string_view::npos, retorno = 0;
    while (n < nome.size()) {
        if (m < mascara.size() &&
            (mascara[m] == '?' || platform::AsciiLower(mascara[m]) == platform::AsciiLower(nome[n]))) {
            ++n;
            ++m;
        } else if (m < mascara.size() && mascara[m] == '*') {
            estrela = m++;
            retorno = n;
        } else if (estrela != std::string_view::npos) {
            m = estrela + 1;
            n = ++retorno;
        } else {
            return false;
        }
    }
    while (m < mascara.size() && mascara[m] == '*')
        ++m;
    return m == mascara.size();
}

std::vector<std::string> ListarConjuntoRetencao(const std::string &pasta, const std::string &mascara) {
    std::vector<std::string> lista;
    if (pasta.empty())
        return lista;
    std::string base = pasta;
    if (base.back() != '/')
        base += '/';
    std::error_code ec;
    // A folder that cannot be opened yields an empty list, which ExcluirArquivosAntigos reads as
    // nothing to delete.
    fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return lista;
    for (fs::recursive_directory_iterator fim; it != fim; it.increment(ec)) {
        if (ec) { // an entry that vanished or cannot be read: go on with the next one
            ec.clear();
            continue;
        }
        const fs::directory_entry &entrada = *it;
        std::error_code ecTipo;
        // is_directory follows a link while is_symlink looks at the entry itself, so a link to a
        // folder is a directory but not a real one.
        bool pastaReal = entrada.is_directory(ecTipo) && !entrada.is_symlink(ecTipo);
        if (OcultoESistema(entrada.path())) {
            if (pastaReal)
                it.disable_recursion_pending();
            continue;
        }
        if (entrada.is_directory(ecTipo)) {
            if (!pastaReal)
                it.disable_recursion_pending(); // never follow links into other trees
            continue;
        }
        if (!NomeComCarimbo(entrada.path().filename().string(), mascara))
            continue;
        if (zip::HasPendingCommitJournal(entrada.path()))
            continue; // its interrupted change is rolled back first

        lista.push_back(entrada.path().string()); // the folder, '/', the subfolder path, the name
    }
    // Within one folder the stamps sort as their times do, "20240101000000_dados.zip" before
    // "20240315143005_dados.zip", so the first entry is the oldest.
    std::sort(lista.begin(), lista.end(), MenorSemCaixa);
    return lista;
}

void ExcluirArquivosAntigos(const std::string &pasta, const std::string &mascara, int maximo) {
    ExcluirArquivosAntigos(pasta, mascara, maximo, {});
}

void ExcluirArquivosAntigos(const std::string &pasta, const std::string &mascara, int maximo,
                            const std::set<std::string> &protegidos) {
    auto lista = ListarConjuntoRetencao(pasta, mascara);
    // Widening both sides to signed keeps a negative maximo below every size instead of making it
    // a huge unsigned count.
    if (static_cast<long long>(lista.size()) <= static_cast<long long>(maximo))
        return;
    std::set<std::string> normalizados;
    // Both sides are normalized lexically, so "a//b" and "a/./b" match "a/b" without touching the
    // disk.
    for (const std::string &p : protegidos)
        normalizados.insert(fs::path(p).lexically_normal().string());
    for (const std::string &candidato : lista) {
        if (normalizados.count(fs::path(candidato).lexically_normal().string()))
            continue;
        std::error_code ec;
        fs::remove(candidato, ec); // a file that cannot be deleted stays; the next step lists it first
        // Returns after the first attempt, successful or not; if every listed file is protected,
        // nothing is removed.
        return;
    }
}

} // namespace tarvo::run
