#include "run/DumpOrdane.h"

#include "platform/Process.h"
#include "run/UtilitariosSistema.h"

#include <chrono>
#include <regex>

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

std::string LocalizarPgDump(const std::function<void()> &processarEventos) {
    std::string achado = LocalizarArquivo("pg_dump", "/usr/lib/postgresql", false, processarEventos);
    if (!achado.empty())
        return achado;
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
