#include "restore/TemporarioRestauro.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::restore {
namespace {

constexpr std::string_view kPrefixo = ".tarvo-restauro-";
constexpr int kTentativas = 16;

bool Digitos(std::string_view texto) {
    return !texto.empty() && texto.size() <= 20 &&
           std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool MesmoArquivo(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name in `pasta` is still the file open as `fd` (not removed, not replaced).
bool NomeAindaE(int pasta, const std::string &nome, int fd) {
    struct stat peloNome {
    }, aberto{};
    return ::fstatat(pasta, nome.c_str(), &peloNome, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &aberto) == 0 &&
           MesmoArquivo(peloNome, aberto);
}

} // namespace

bool NomeTemporarioRestauro(const std::string &nome) {
    if (!nome.starts_with(kPrefixo))
        return false;
    const std::string_view resto = std::string_view(nome).substr(kPrefixo.size());
    const size_t traco = resto.find('-');
    return traco != std::string_view::npos && Digitos(resto.substr(0, traco)) && Digitos(resto.substr(traco + 1));
}

std::string NovoNomeTemporarioRestauro() {
    static std::atomic<unsigned> contador{0};
    return std::string(kPrefixo) + std::to_string(::getpid()) + "-" + std::to_string(contador++);
}

int CriarTemporarioRestauro(int pasta, std::string &nome, platform::FileLock &trava) {
    for (int tentativa = 0; tentativa < kTentativas; ++tentativa) {
        nome = NovoNomeTemporarioRestauro();
        const int fd = ::openat(pasta, nome.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        // Between the create and the lock another restore may have taken the file for abandoned: then it holds
        // the lock, or has removed the name already. That file is left to it, and another is made.
        try {
            trava = platform::FileLock::TryAcquireOpen(fd);
        } catch (const std::system_error &e) {
            ::close(fd);
            errno = e.code().value();
            return -1;
        }
        if (trava.Held() && NomeAindaE(pasta, nome, fd))
            return fd;
        trava.Release();
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

std::vector<std::string> RemoverTemporariosAbandonados(int pasta) {
    std::vector<std::string> removidos;
    // A listing of its own (a duplicate of `pasta` would share, and leave at the end, the caller's position).
    const int copia = ::openat(pasta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copia < 0)
        return removidos;
    DIR *dir = ::fdopendir(copia);
    if (!dir) {
        ::close(copia);
        return removidos;
    }
    std::vector<std::string> candidatos;
    while (const struct dirent *e = ::readdir(dir)) {
        if (NomeTemporarioRestauro(e->d_name))
            candidatos.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const std::string &nome : candidatos) {
        // Opened without following a link and without blocking on anything that is not a plain file; written
        // owner-only, so a file of ours can be read back.
        const int fd = ::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        platform::FileLock trava;
        try {
            trava = platform::FileLock::TryAcquireOpen(fd);
        } catch (const std::system_error &) {
        }
        // Held while the name is removed, so its writer (if it only just made it) finds the lock taken or the
        // name gone, and makes another.
        if (trava.Held() && NomeAindaE(pasta, nome, fd) && ::unlinkat(pasta, nome.c_str(), 0) == 0)
            removidos.push_back(nome);
        ::close(fd);
    }
    return removidos;
}

} // namespace tarvo::restore
