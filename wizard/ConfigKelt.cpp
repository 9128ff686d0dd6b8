#include "wizard/ConfigKelt.h"

#include "platform/CodePage.h"

#include <ini.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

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

} // namespace

run::TOrdaneParams LerConfigKelt(const std::filesystem::path &arquivo) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(arquivo.c_str(), "rb"), &std::fclose);
    if (!f)
        return {};
    // Windows INI reading knows no inline comments and no continuation lines, and reads long lines whole.
    ini_allow_inline_comments = false;
    ini_allow_multiline = false;
    ini_use_stack = false;
    ini_allow_realloc = true;
    ini_max_line = 1 << 20;
    std::map<std::string, std::string> chaves;
    ini_parse_file(f.get(), &GuardarChave, &chaves); // lines that are no pair are skipped, as Windows does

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
