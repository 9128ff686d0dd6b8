#include "run/DumpOrdane.h"

#include "platform/Process.h"
#include "run/UtilitariosSistema.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <regex>
#include <vector>

namespace tarvo::run {

namespace {

// A value outside double quotes: kept as it is when it holds only plain characters, otherwise put between
// single quotes so that it stays one word with nothing interpreted.
std::string Palavra(const std::string &valor) {
    bool simples = !valor.empty();
    for (char c : valor) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-' || c == ':' || c == '@' || c == '/' || static_cast<unsigned char>(c) >= 0x80;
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

std::string ParametrosDumpOrdane(const TOrdaneParams &params, bool ignorarVersao) {
    std::string texto = ignorarVersao ? "-i -h " : "-h ";
    texto += Palavra(params.Servidor);
    texto += " -p 5432 -U ";
    texto += Palavra(params.Usuario);
    texto += " -F c -b -v -f \"";
    texto += DentroDeAspas(ArquivoDumpOrdane());
    texto += "\" \"";
    texto += DentroDeAspas(params.Banco);
    texto += "\"";
    return texto;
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
    trabalhos.Edit();
    std::string pgDump = LocalizarPgDump(processarEventos);
    // pg_dump 9 and later refuse "-i" ("invalid option"), so the dump would never run.
    int versao = VersaoPrincipalPgDump(pgDump);
    bool ignorarVersao = versao > 0 && versao < 9;
    trabalhos.SetString(evento + "Event_ExeFile", pgDump);
    trabalhos.SetString(evento + "Event_Param", ParametrosDumpOrdane(params, ignorarVersao));
    if (evento == "After")
        trabalhos.SetString("AfterEvent_Aguard", "True");
    else
        trabalhos.SetBoolean(evento + "Event_Aguard", true);
}

} // namespace tarvo::run
