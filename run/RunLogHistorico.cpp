#include "run/RunLogHistorico.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::run {

RunLogHistorico::RunLogHistorico(const std::filesystem::path &arquivoLog, uint64_t limite) : limite_(limite) {
    const std::string base = arquivoLog.stem().string() + "-historico";
    const std::string extensao = arquivoLog.extension().string();
    arquivo_ = arquivoLog.parent_path() / (base + extensao);
    anterior_ = arquivoLog.parent_path() / (base + ".1" + extensao);
}

RunLogHistorico::~RunLogHistorico() {
    Fechar();
}

void RunLogHistorico::Acrescentar(std::string_view linha) {
    const std::string bytes = platform::FromUtf8(linha, platform::CodePage::Windows1252);
    if (fd_ < 0 && !Abrir())
        return;
    // The size is asked each time: another process (the window and a cron run) may append to the same file.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) + bytes.size() > limite_) {
        Fechar();
        std::error_code ec;
        std::filesystem::rename(arquivo_, anterior_, ec);
        if (!Abrir())
            return;
    }
    if (!platform::WriteAll(fd_, bytes))
        Fechar(); // tried again with the next line
}

bool RunLogHistorico::Abrir() {
    fd_ = ::open(arquivo_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
}

void RunLogHistorico::Fechar() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace tarvo::run
