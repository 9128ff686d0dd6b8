#include "run/HistoricoLog.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::run {

HistoricoLog::HistoricoLog(const std::filesystem::path &arquivoLog, uint64_t limite) : limite_(limite) {
    const std::string base = arquivoLog.stem().string() + "-historico";
    const std::string extensao = arquivoLog.extension().string();
    arquivo_ = arquivoLog.parent_path() / (base + extensao);
    anterior_ = arquivoLog.parent_path() / (base + ".1" + extensao);
}

HistoricoLog::~HistoricoLog() {
    Fechar();
}

namespace {

constexpr std::string_view kCortada = " [linha cortada]\r\n";

// A line longer than the whole history is cut to fit it, still ended by CR LF, saying it was cut.
void CortarParaCaber(std::string &bytes, uint64_t limite) {
    if (bytes.size() <= limite)
        return;
    if (limite < kCortada.size() + 1) {
        bytes.resize(static_cast<size_t>(limite));
        return;
    }
    bytes.resize(static_cast<size_t>(limite - kCortada.size()));
    bytes.append(kCortada);
}

} // namespace

void HistoricoLog::Acrescentar(std::string_view linhas) {
    const std::string bytes = platform::FromUtf8(linhas, platform::CodePage::Windows1252);
    if (bytes.size() <= limite_) {
        AcrescentarBytes(bytes);
        return;
    }
    for (size_t inicio = 0; inicio < bytes.size();) {
        const size_t fim = bytes.find("\r\n", inicio);
        const size_t proximo = fim == std::string::npos ? bytes.size() : fim + 2;
        std::string linha = bytes.substr(inicio, proximo - inicio);
        CortarParaCaber(linha, limite_);
        AcrescentarBytes(linha);
        inicio = proximo;
    }
}

void HistoricoLog::AcrescentarBytes(const std::string &bytes) {
    // The size check, the rotation and the write are one step for every process that logs here (the window and
    // a cron run): each holds an flock on the history file itself meanwhile, so two of them cannot both find
    // room for their line and pass the bound together. The lock lives on the open file, so it goes with the
    // process; no lock file is left beside the log.
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        if (fd_ < 0 && !Abrir())
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                Fechar();
                return;
            }
        }
        // Another process may have rotated the file since it was opened here: the open file is then the
        // predecessor, which must not grow.
        struct stat aberto {
        }, atual{};
        if (::fstat(fd_, &aberto) != 0 || ::stat(arquivo_.c_str(), &atual) != 0 || aberto.st_ino != atual.st_ino ||
            aberto.st_dev != atual.st_dev) {
            Fechar();
            continue;
        }
        if (aberto.st_size > 0 && static_cast<uint64_t>(aberto.st_size) + bytes.size() > limite_) {
            std::error_code ec;
            std::filesystem::rename(arquivo_, anterior_, ec);
            Fechar();
            continue;
        }
        const bool escrito = platform::WriteAll(fd_, bytes);
        ::flock(fd_, LOCK_UN);
        if (!escrito)
            Fechar(); // tried again with the next line
        return;
    }
}

bool HistoricoLog::Abrir() {
    fd_ = ::open(arquivo_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

void HistoricoLog::Fechar() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace tarvo::run
