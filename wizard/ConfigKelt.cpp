#include "wizard/ConfigKelt.h"

#include "platform/CodePage.h"

#include <ini.h>

#include <map>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::wizard {
namespace {

std::string Maiusculas(const char *texto) {
    std::string s(texto);
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// One pair of matching quotes around the whole value is not part of it.
std::string SemAspas(std::string valor) {
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front())
        return valor.substr(1, valor.size() - 2);
    return valor;
}

int GuardarChave(void *usuario, const char *secao, const char *nome, const char *valor) {
    auto &chaves = *static_cast<std::map<std::string, std::string> *>(usuario);
    if (Maiusculas(secao) == "DATABASE" && valor)
        chaves.emplace(Maiusculas(nome), SemAspas(valor)); // the first occurrence wins
    return 1;
}

// The file's bytes when it is a regular file of at most kMaxConfigKelt bytes; nothing otherwise. Opened without
// blocking, so a FIFO or a device left under the name cannot hold the wizard.
std::optional<std::string> LerArquivoPequeno(const std::filesystem::path &arquivo) {
    const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string lido;
        char bloco[65536];
        ssize_t n = 0;
        while (lido.size() <= kMaxConfigKelt && (n = ::read(fd, bloco, sizeof bloco)) > 0)
            lido.append(bloco, static_cast<size_t>(n));
        if (n >= 0 && lido.size() <= kMaxConfigKelt)
            bytes = std::move(lido);
    }
    ::close(fd);
    return bytes;
}

} // namespace

bool ConfigKeltUtilizavel(const std::filesystem::path &arquivo) {
    return LerArquivoPequeno(arquivo).has_value();
}

run::TOrdaneParams LerConfigKelt(const std::filesystem::path &arquivo) {
    const std::optional<std::string> bytes = LerArquivoPequeno(arquivo);
    if (!bytes)
        return {};
    // Windows INI reading knows no inline comments and no continuation lines, and reads long lines whole.
    ini_allow_inline_comments = false;
    ini_allow_multiline = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = static_cast<int>(kMaxConfigKelt);
    std::map<std::string, std::string> chaves;
    // A NUL would end the text early: the bytes after it are no part of any value Windows would read either.
    ini_parse_string(bytes->c_str(), &GuardarChave, &chaves); // lines that are no pair are skipped, as Windows does

    auto ler = [&chaves](const char *chave) {
        auto it = chaves.find(chave);
        return it == chaves.end() ? std::string() : platform::ToUtf8(it->second, platform::CodePage::Windows1252);
    };
    run::TOrdaneParams params;
    params.Servidor = ler("SERVER_NAME");
    params.Usuario = ler("USER_NAME");
    params.Banco = ler("DATABASE_NAME");
    params.Senha = ler("PASSWORD");
    return params;
}

} // namespace tarvo::wizard
