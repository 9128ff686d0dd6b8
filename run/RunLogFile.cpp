#include "run/RunLogFile.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tarvo::run {
namespace {

// The log's lines are mostly plain ASCII (paths, stamps), which is the same in Windows-1252.
std::string ParaWindows1252(std::string_view utf8) {
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(utf8);
    return platform::FromUtf8(utf8, platform::CodePage::Windows1252);
}

constexpr int kMaxLinhasEntreTentativas = 4096;

} // namespace

RunLogFile::RunLogFile(std::filesystem::path file) : file_(std::move(file)) {}

RunLogFile::~RunLogFile() {
    Fechar();
}

void RunLogFile::Acrescentar(std::string_view linha, const std::function<std::string()> &textoInteiro) {
    if (!emDia_) {
        if (linhasAteNovaTentativa_ > 0) {
            --linhasAteNovaTentativa_;
            return;
        }
        Regravar(textoInteiro());
        return;
    }
    if (fd_ < 0 && !AbrirParaAcrescentar()) {
        RegistrarFalha();
        return;
    }
    if (!platform::WriteAll(fd_, ParaWindows1252(linha)))
        RegistrarFalha();
}

void RunLogFile::Regravar(const std::string &textoInteiro) {
    Fechar();
    try {
        platform::WriteFileAtomically(file_, ParaWindows1252(textoInteiro));
    } catch (const std::exception &) {
        RegistrarFalha();
        return;
    }
    emDia_ = true;
    falhas_ = 0;
    linhasAteNovaTentativa_ = 0;
    // Opened now so that the next line costs one write; if it cannot be opened, the next line says so.
    AbrirParaAcrescentar();
}

bool RunLogFile::AbrirParaAcrescentar() {
    // No O_CREAT: a file removed behind our back would otherwise restart with the new line alone.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return fd_ >= 0;
}

void RunLogFile::Fechar() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RunLogFile::RegistrarFalha() {
    Fechar();
    emDia_ = false;
    falhas_ = std::min(falhas_ + 1, 12);
    linhasAteNovaTentativa_ = std::min(1 << falhas_, kMaxLinhasEntreTentativas);
}

} // namespace tarvo::run
