#include "run/DumpOrdane.h"

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "run/UtilitariosSistema.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvo::run {

namespace {

// A value outside double quotes: kept as it is when it holds only plain characters, otherwise put between
// single quotes so that it stays one word with nothing interpreted.
std::string Palavra(const std::string &valor) {
    bool simples = !valor.empty();
    for (char c : valor) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || c == ':' || c == '@' || c == '/' || c == '=' || static_cast<unsigned char>(c) >= 0x80;
        if (!ok)
            simples = false;
    }
    if (simples)
        return valor;
    std::string texto = "'";
    for (char c : valor) {
        if (c == '\'')
            texto += "'\\''";
        else
            texto += c;
    }
    return texto + "'";
}

// A value inside double quotes: the characters that end or change a double-quoted word are escaped.
std::string DentroDeAspas(const std::string &valor) {
    std::string texto;
    for (char c : valor) {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            texto += '\\';
        texto += c;
    }
    return texto;
}

} // namespace

TOrdaneParams &TOrdaneParams::Instancia() {
    static TOrdaneParams instancia;
    return instancia;
}

std::string ArquivoDumpOrdane() {
    return PastaTemporaria() + "Ordane.backup";
}

int VersaoPrincipalPgDump(const std::string &pgDump) {
    if (pgDump.empty())
        return 0;
    auto saida = platform::RunAndCapture(pgDump, {"--version"}, std::chrono::seconds(10));
    if (!saida)
        return 0;
    std::smatch m;
    static const std::regex versao(R"((\d+)(\.\d+)*)");
    if (!std::regex_search(*saida, m, versao))
        return 0;
    return std::stoi(m[1].str());
}

std::string ConexaoBanco(const std::string &banco) {
    // A connection string of one key: libpq reads a value between single quotes literally, with backslash
    // escaping a quote or a backslash, so no database name can add a key (host=..., sslmode=...) of its own.
    std::string texto = "dbname='";
    for (char c : banco) {
        if (c == '\'' || c == '\\')
            texto += '\\';
        texto += c;
    }
    return texto + "'";
}

std::string ParametrosDumpOrdane(const TOrdaneParams &params, bool ignorarVersao) {
    // Each value is one word of its own and can only be read as what it is: the server and the user are joined
    // to their long option ("--host=-f..." names a strange host, never an option), and the database, after
    // "--" ends the options, is the connection string that names it.
    std::string texto = ignorarVersao ? "-i " : "";
    texto += Palavra("--host=" + params.Servidor);
    texto += " --port=5432 ";
    texto += Palavra("--username=" + params.Usuario);
    texto += " -F c -b -v -f \"";
    texto += DentroDeAspas(ArquivoDumpOrdane());
    texto += "\" -- \"";
    texto += DentroDeAspas(ConexaoBanco(params.Banco));
    texto += "\"";
    return texto;
}

std::string PrepararArquivoDumpOrdane() {
    std::string pasta = PastaTemporaria();
    while (pasta.size() > 1 && pasta.back() == '/')
        pasta.pop_back();
    struct stat st {};
    if (::stat(pasta.c_str(), &st) != 0)
        return std::strerror(errno);
    // In a folder that others may write, the file could be swapped between its creation here and pg_dump's
    // open; a shared folder is safe only with the sticky bit (nobody removes another's file).
    const bool deOutros = st.st_uid != ::geteuid() && st.st_uid != 0;
    if (!S_ISDIR(st.st_mode) || deOutros || ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)))
        return "a pasta " + pasta + " pode ser alterada por outros usuários";
    if (!platform::CreateOwnerOnlyFile(ArquivoDumpOrdane()))
        return std::strerror(errno);
    return {};
}

bool ParametrosGravamDumpOrdane(const std::string &parametros) {
    return parametros.find("-f \"" + DentroDeAspas(ArquivoDumpOrdane()) + "\"") != std::string::npos;
}

namespace {

// The version numbers of the folder right below `raiz` that holds `caminho` ("15", "9.6" -> {9, 6}); empty for a
// folder whose name is not a version.
std::vector<int> VersaoDaPasta(const std::string &raiz, const std::string &caminho) {
    std::string resto = caminho.substr(std::min(caminho.size(), raiz.size()));
    while (!resto.empty() && resto.front() == '/')
        resto.erase(0, 1);
    const std::string pasta = resto.substr(0, resto.find('/'));
    std::vector<int> numeros;
    size_t i = 0;
    while (i < pasta.size()) {
        int n = 0;
        auto [fim, ec] = std::from_chars(pasta.data() + i, pasta.data() + pasta.size(), n);
        if (ec != std::errc())
            return {};
        numeros.push_back(n);
        i = static_cast<size_t>(fim - pasta.data());
        if (i < pasta.size() && pasta[i] != '.')
            return {};
        ++i;
    }
    return numeros;
}

} // namespace

std::string LocalizarPgDump(const std::function<void()> &processarEventos, const std::string &raiz) {
    // Several versions side by side: a pg_dump refuses a server newer than itself, so the newest one is the one
    // that dumps every server it may meet. Name order would put 10 before 9.6 and 8.3 before both.
    std::vector<std::string> achados;
    ProcurarArquivos(achados, raiz, "pg_dump", processarEventos);
    const std::string *melhor = nullptr;
    std::vector<int> versaoMelhor;
    for (const std::string &achado : achados) {
        std::vector<int> versao = VersaoDaPasta(raiz, achado);
        if (!melhor || versao > versaoMelhor) {
            melhor = &achado;
            versaoMelhor = std::move(versao);
        }
    }
    if (melhor)
        return melhor->substr(0, 255);
    std::string caminhos = LerVariavelAmbiente("PATH");
    size_t inicio = 0;
    while (inicio <= caminhos.size()) {
        size_t fim = caminhos.find(':', inicio);
        if (fim == std::string::npos)
            fim = caminhos.size();
        std::string pasta = caminhos.substr(inicio, fim - inicio);
        if (!pasta.empty()) {
            std::error_code ec;
            std::filesystem::path candidato = std::filesystem::path(pasta) / "pg_dump";
            if (std::filesystem::is_regular_file(candidato, ec))
                return candidato.string().substr(0, 255);
        }
        inicio = fim + 1;
    }
    return {};
}

void ConfigurarDumpOrdane(store::Table &trabalhos, const std::string &evento, bool ativo, const TOrdaneParams &params,
                          const std::function<void()> &processarEventos) {
    if (!ativo)
        return;
    std::string pgDump = LocalizarPgDump(processarEventos);
    // pg_dump 9 and later refuse "-i" ("invalid option"), so the dump would never run.
    int versao = VersaoPrincipalPgDump(pgDump);
    bool ignorarVersao = versao > 0 && versao < 9;
    const std::string parametros = ParametrosDumpOrdane(params, ignorarVersao);
    // The field keeps 255 characters: a longer text would be cut somewhere inside a value or the dump file's
    // path, and the command would no longer say what was built.
    if (platform::Utf8Length(parametros) > kMaxParametrosEvento)
        throw std::runtime_error("Os valores de conexão do banco de dados (servidor, usuário e banco) não cabem nos " +
                                 std::to_string(kMaxParametrosEvento) +
                                 " caracteres dos parâmetros do comando; o trabalho não foi criado.");
    trabalhos.Edit();
    trabalhos.SetString(evento + "Event_ExeFile", pgDump);
    trabalhos.SetString(evento + "Event_Param", parametros);
    if (evento == "After")
        trabalhos.SetString("AfterEvent_Aguard", "True");
    else
        trabalhos.SetBoolean(evento + "Event_Aguard", true);
}

} // namespace tarvo::run
