/*
 * Sets up one installed copy of the program for a delivery test and drives it from outside. The
 * constructor builds the folder layout and points XDG_CONFIG_HOME at a key folder of the test's
 * own. GravarDados then writes the settings, the job and its single entry through JobStore, and
 * keeps the job's id. Executar runs that id with `--executar`. DefinirPortaFtp edits Config.xml as
 * text, so it must come after GravarDados has written that file.
 */
#include "ProgramaComTrabalho.h"

#include "store/JobStore.h"

namespace tarvo::testing {

// chave_ is declared before xdg_, so it already exists when its path is handed to xdg_ here.
ProgramaComTrabalho::ProgramaComTrabalho(const std::filesystem::path &executavel, const std::string &caixa)
    : xdg_("XDG_CONFIG_HOME", chave_.path().string()) {
    std::filesystem::copy_file(executavel, Programa());
    std::filesystem::create_directories(pasta / "dados");
    std::filesystem::create_directories(pasta / "saida");
    WriteFileBytes(pasta / "dados" / "caixa.txt", caixa);
}

// The settings row is edited, not inserted, and the job row is inserted. Either callback can
// overwrite the description and output path set here, since each runs after those fields are set.
void ProgramaComTrabalho::GravarDados(const std::string &descricao, const std::function<void(store::Table &)> &config,
                                      const std::function<void(store::Table &)> &trabalho) {
    store::JobStore dados(pasta.path());
    dados.AbrirArquivosDados(true);
    auto &c = dados.Config();
    c.Edit();
    config(c);
    c.Post();
    auto &t = dados.Trabalhos();
    t.Insert();
    t.SetString("Descricao", descricao);
    t.SetString("ArquivoSaida", (pasta / "saida" / "Backup.zip").string());
    if (trabalho)
        trabalho(t);
    t.Post();
    // The id is read back after Post, from the row just written.
    id = t.AsInteger("IDTrabalho");
    dados.AdicionarEntrada((pasta / "dados" / "caixa.txt").string(), false, false, false);
    dados.AbrirArquivosDados(false);
}

bool ProgramaComTrabalho::DefinirPortaFtp(int porta) const {
    std::string xml = ReadFileBytes(Config());
    const std::string valor = "ftpPorta=\"" + std::to_string(porta) + "\"";
    // "ftpPorta=\"" is 10 characters, so p + 10 is the first character of the old value. With
    // `ftpPorta="21"` and porta 2121, the span from p through the closing quote becomes
    // `ftpPorta="2121"`.
    if (const auto p = xml.find("ftpPorta=\""); p != std::string::npos)
        xml.replace(p, xml.find('"', p + 10) + 1 - p, valor);
    else if (const auto q = xml.find("ftpHostDir="); q != std::string::npos)
        xml.insert(q, valor + " ");
    // When neither attribute is found nothing is inserted, this lookup fails, and the file is left
    // unwritten.
    if (xml.find(valor) == std::string::npos)
        return false;
    WriteFileBytes(Config(), xml);
    return true;
}

ProgramResult ProgramaComTrabalho::Executar(const std::vector<std::string> &ambiente) const {
    // The caller's variables go after these two blank display variables.
    std::vector<std::string> variaveis{"DISPLAY=", "WAYLAND_DISPLAY="};
    variaveis.insert(variaveis.end(), ambiente.begin(), ambiente.end());
    return RunProgram({Programa().string(), "--executar", std::to_string(id)}, pasta.path(), std::chrono::seconds(120),
                      variaveis);
}

} // namespace tarvo::testing
