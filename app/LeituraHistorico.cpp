#include "app/LeituraHistorico.h"

#include "platform/CodePage.h"
#include "run/HistoricoLog.h"

#include <algorithm>
#include <fstream>

namespace tarvo::app {
namespace {

// The last `limite` bytes of a regular file (nothing for anything else).
std::string Final(const std::filesystem::path &arquivo, uint64_t limite) {
    std::error_code erro;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(arquivo, erro)))
        return {};
    std::ifstream in(arquivo, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const auto tamanho = static_cast<uint64_t>(std::max<std::streamoff>(0, in.tellg()));
    const uint64_t inicio = tamanho > limite ? tamanho - limite : 0;
    in.seekg(static_cast<std::streamoff>(inicio));
    std::string bytes(static_cast<size_t>(tamanho - inicio), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

} // namespace

std::string LerHistorico(const std::filesystem::path &arquivoLog, uint64_t limite) {
    const run::HistoricoLog nomes(arquivoLog);
    std::string atual = Final(nomes.Arquivo(), limite);
    std::string bytes = atual.size() < limite ? Final(nomes.Anterior(), limite - atual.size()) + atual : atual;
    // A cut at the start falls inside a line: the view starts at the next whole one.
    if (bytes.size() >= limite) {
        const size_t fim = bytes.find('\n');
        bytes.erase(0, fim == std::string::npos ? bytes.size() : fim + 1);
    }
    std::string texto = platform::ToUtf8(bytes, platform::CodePage::Windows1252);
    std::erase(texto, '\r');
    return texto;
}

} // namespace tarvo::app
