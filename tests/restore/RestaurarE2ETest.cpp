// --backups, --versoes and --restaurar end to end: the real program writes three runs of a changing folder, then
// lists and restores them; restored trees are compared with what the folder held at each run, byte for byte,
// with modification times and modes.
#include "ApoioRestauracao.h"

#include "run/RegistroExecucoes.h"

#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

#ifdef TARVO_EXE

constexpr time_t kMomento = 1710513006; // an even second: DOS times keep two-second steps

std::vector<std::vector<std::string>> Linhas(const std::string &texto) {
    std::vector<std::vector<std::string>> linhas;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);) {
        std::vector<std::string> campos;
        std::istringstream c(l);
        for (std::string campo; std::getline(c, campo, '\t');)
            campos.push_back(campo);
        linhas.push_back(campos);
    }
    return linhas;
}

struct TresExecucoes : ProgramaRestauracao {
    std::vector<std::map<std::string, ArquivoDaArvore>> estados; // the folder as each run saw it
    std::vector<std::string> carimbos;

    void SetUp() override {
        ProgramaRestauracao::SetUp();
        Escrever("a.txt", "primeira versão de a", kMomento);
        Escrever("b.txt", std::string(100000, 'b'), kMomento + 2);
        Escrever("sub/c.txt", "c nunca muda", kMomento + 4);
        fs::permissions(origem / "sub/c.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        Executar();
        estados.push_back(LerArvore(origem));

        Escrever("a.txt", "segunda versão de a, maior", kMomento + 10);
        fs::remove(origem / "b.txt");
        Escrever("sub/d.txt", "d chegou na segunda", kMomento + 12);
        Executar();
        estados.push_back(LerArvore(origem));

        Escrever("a.txt", "terceira", kMomento + 20);
        Escrever("e.txt", "", kMomento + 22);
        Executar();
        estados.push_back(LerArvore(origem));

        const ProgramResult r = Programa({"--backups", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const auto &campos : Linhas(r.out))
            carimbos.push_back(campos.at(0));
    }

    // The stored path of a file of the source folder (its full path without the leading '/').
    std::string Guardado(const std::string &nome) const { return (origem / nome).relative_path().string(); }
    // Where a restore below `pasta` puts the source folder.
    fs::path Restaurada(const fs::path &pasta) const { return pasta / origem.relative_path(); }
};

TEST_F(TresExecucoes, BackupsAreRunsAndVersionsMergeWhileUnchanged) {
    ASSERT_EQ(carimbos.size(), 3u);
    EXPECT_TRUE(std::is_sorted(carimbos.begin(), carimbos.end()));
    const ProgramResult backups = Programa({"--backups", "1"});
    for (const auto &campos : Linhas(backups.out)) {
        ASSERT_EQ(campos.size(), 5u) << backups.out;
        EXPECT_EQ(campos[1], "local");
        EXPECT_EQ(campos[2], "1"); // one file entry: one archive per run
    }

    const ProgramResult versoes = Programa({"--versoes", "1"});
    ASSERT_EQ(versoes.exitCode, 0) << versoes.err;
    std::map<std::string, std::vector<std::vector<std::string>>> porCaminho;
    for (const auto &campos : Linhas(versoes.out)) {
        ASSERT_EQ(campos.size(), 5u) << versoes.out;
        porCaminho[campos[0]].push_back(campos);
    }
    ASSERT_EQ(porCaminho[Guardado("a.txt")].size(), 3u) << versoes.out;
    EXPECT_EQ(porCaminho[Guardado("a.txt")][1][1], carimbos[1]);
    EXPECT_EQ(porCaminho[Guardado("a.txt")][1][2], std::to_string(estados[1]["a.txt"].bytes.size()));
    ASSERT_EQ(porCaminho[Guardado("sub/c.txt")].size(), 1u) << "an unchanged file is one version";
    EXPECT_EQ(porCaminho[Guardado("sub/c.txt")][0][1], carimbos[0]);
    ASSERT_EQ(porCaminho[Guardado("sub/d.txt")].size(), 1u);
    EXPECT_EQ(porCaminho[Guardado("sub/d.txt")][0][1], carimbos[1]);
    ASSERT_EQ(porCaminho[Guardado("b.txt")].size(), 1u);
    EXPECT_EQ(porCaminho[Guardado("b.txt")][0][2], "100000");

    const ProgramResult umCaminho = Programa({"--versoes", "1", "/" + Guardado("a.txt")});
    EXPECT_EQ(umCaminho.exitCode, 0);
    EXPECT_EQ(Linhas(umCaminho.out).size(), 3u) << umCaminho.out;

    // The runs' record lies beside the data files, readable by its owner alone.
    struct stat st {};
    ASSERT_EQ(::stat((programa / run::RegistroExecucoes::kNomeArquivo).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TresExecucoes, EachPointComesBackAsTheFolderWas) {
    for (size_t p = 0; p < 3; ++p) {
        const fs::path alvo = dir / ("restaurado" + std::to_string(p));
        const ProgramResult r = Programa({"--restaurar", "1", "--de", carimbos[p], "--para", alvo.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(LerArvore(Restaurada(alvo)), estados[p]) << "point " << p << "\n" << r.out;
        EXPECT_NE(r.out.find("Restaurando"), std::string::npos) << r.out;
    }
    // The newest point by default; a folder prefix chooses what lies below it.
    const fs::path alvo = dir / "sub";
    const ProgramResult r = Programa({"--restaurar", "1", "--para", alvo.string(), Guardado("sub")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    auto esperado = estados[2];
    std::erase_if(esperado, [](const auto &par) { return par.first.rfind("sub/", 0) != 0; });
    EXPECT_EQ(LerArvore(Restaurada(alvo)), esperado);
}

TEST_F(TresExecucoes, OriginalPlaceAndEachChoiceForAnExistingFile) {
    // A lost file comes back to its own place; an identical one is already in place.
    fs::remove(origem / "a.txt");
    ProgramResult r = Programa({"--restaurar", "1", Guardado("a.txt"), Guardado("sub/c.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(LerArvore(origem), estados[2]);
    EXPECT_NE(r.out.find("Já no lugar"), std::string::npos) << r.out;

    struct Caso {
        const char *escolha;
        int codigo;
        std::string conteudo; // of a.txt afterwards
        bool copiaAoLado;
    } casos[] = {
        {nullptr, 3, "mudado aqui", false},
        {"manter", 3, "mudado aqui", false},
        {"substituir", 0, "terceira", false},
        {"ambos", 0, "mudado aqui", true},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.escolha ? caso.escolha : "(padrão)");
        for (const auto &e : fs::directory_iterator(origem))
            if (e.path().filename().string().find("restaurado") != std::string::npos)
                fs::remove(e.path());
        WriteFileBytes(origem / "a.txt", "mudado aqui");
        std::vector<std::string> args{"--restaurar", "1"};
        if (caso.escolha)
            args.insert(args.end(), {"--se-existir", caso.escolha});
        args.push_back(Guardado("a.txt"));
        r = Programa(args);
        EXPECT_EQ(r.exitCode, caso.codigo) << r.out << r.err;
        EXPECT_EQ(ReadFileBytes(origem / "a.txt"), caso.conteudo);
        std::vector<fs::path> copias;
        for (const auto &e : fs::directory_iterator(origem))
            if (std::regex_match(e.path().filename().string(),
                                 std::regex(R"(a \(restaurado \d{4}-\d{2}-\d{2} \d{6}\)\.txt)")))
                copias.push_back(e.path());
        ASSERT_EQ(copias.size(), caso.copiaAoLado ? 1u : 0u);
        if (caso.copiaAoLado)
            EXPECT_EQ(ReadFileBytes(copias[0]), "terceira");
    }
    // Nothing of ours is left in the folder.
    for (const auto &e : fs::directory_iterator(origem))
        EXPECT_EQ(e.path().filename().string().find(".tarvo"), std::string::npos) << e.path();
}

TEST_F(TresExecucoes, UsageUnknownJobPointAndPath) {
    struct Caso {
        std::vector<std::string> args;
        int codigo;
    } casos[] = {
        {{"--backups"}, 2},
        {{"--backups", "9"}, 2},
        {{"--versoes", "x"}, 2},
        {{"--versoes", "1", "nao/existe.txt"}, 2},
        {{"--restaurar", "1", "--de", "20000101000000"}, 2},
        {{"--restaurar", "1", "--de", "ontem"}, 2},
        {{"--restaurar", "1", "--se-existir", "talvez"}, 2},
        {{"--restaurar", "1", "--para"}, 2},
        {{"--restaurar", "1", "--desconhecida"}, 2},
        {{"--restaurar", "1", "--para", (dir / "x").string(), "nao/existe.txt"}, 2},
        {{"--restaurar", "7"}, 2},
        // b.txt was gone at the newest point: it is not brought back from an older one.
        {{"--restaurar", "1", "--para", (dir / "y").string(), "--de", carimbos[2], Guardado("b.txt")}, 2},
    };
    for (const Caso &caso : casos) {
        const ProgramResult r = Programa(caso.args);
        EXPECT_EQ(r.exitCode, caso.codigo) << caso.args.back() << "\n" << r.out << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "x"));
}

// Names the file system holds as bytes that are not UTF-8 come back byte for byte, with their Unix mode (set-id
// bits dropped); a backslash the archive keeps as its stand-in comes back as a backslash.
TEST_F(ProgramaRestauracao, RawNamesBackslashesAndModesComeBackAsTheyWere) {
    const std::string bruto = "caf\xE9 \xFF.txt"; // Latin-1 bytes
    Escrever(bruto, "bytes de outro sistema", kMomento);
    ASSERT_EQ(::chmod((origem / bruto).c_str(), 04750), 0);
    Escrever("com\\barra.txt", "barra invertida", kMomento + 2);
    Executar();

    const fs::path alvo = dir / "alvo";
    const ProgramResult r = Programa({"--restaurar", "1", "--para", alvo.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const auto restaurada = LerArvore(alvo / origem.relative_path());
    ASSERT_EQ(restaurada.count(bruto), 1u) << r.out;
    EXPECT_EQ(restaurada.at(bruto).bytes, "bytes de outro sistema");
    EXPECT_EQ(restaurada.at(bruto).modo, 0750u);
    EXPECT_EQ(restaurada.at(bruto).modificado, kMomento);
    ASSERT_EQ(restaurada.count("com\\barra.txt"), 1u) << r.out;
    EXPECT_EQ(restaurada.at("com\\barra.txt").bytes, "barra invertida");
}

#endif

} // namespace
