// The Ordane dump command against a real PostgreSQL server started by the test on 127.0.0.1:5432 (the port is
// fixed by the dump command): the run dumps the database with the password handed to pg_dump alone, archives
// "Ordane.backup" without its folder, and pg_restore reads the archived dump.
#include "ApoioRun.h"
#include "LeitoresZip.h"
#include "platform/Process.h"
#include "run/DumpOrdane.h"
#include "run/ExcluirArquivosAntigos.h"
#include "support/RunProgram.h"
#include "support/ServidorPostgres.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";
const std::string kSenha = "s3nha Teste";

TEST(DumpOrdane, TheNewestInstalledPgDumpIsChosen) {
    // An older pg_dump refuses a newer server, and name order would pick 10 over 9.6 and both over nothing.
    TempDir raiz;
    struct Caso {
        std::vector<std::string> versoes;
        std::string escolhida;
    } casos[] = {{{"8.3", "9.6", "15", "10"}, "15"}, {{"8.2", "8.3"}, "8.3"}, {{"9.6", "10"}, "10"}};
    for (const auto &c : casos) {
        fs::remove_all(raiz / "pg");
        for (const auto &v : c.versoes) {
            fs::create_directories(raiz / "pg" / v / "bin");
            EscreverScript(raiz / "pg" / v / "bin" / "pg_dump", "exit 0");
        }
        EXPECT_EQ(run::LocalizarPgDump({}, (raiz / "pg").string()),
                  (raiz / "pg" / c.escolhida / "bin/pg_dump").string())
            << c.escolhida;
    }
}

TEST(DumpOrdane, ParameterTextAndTheJobFields) {
    std::string tmpAntigo = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string dump = tmp.path().string() + "/Ordane.backup";
    run::TOrdaneParams p{"servidor", "postgres", "ordane", "x"};
    EXPECT_EQ(run::ParametrosDumpOrdane(p, true),
              "-i -h servidor -p 5432 -U postgres -F c -b -v -f \"" + dump + "\" \"ordane\"");
    EXPECT_EQ(run::ParametrosDumpOrdane(p, false),
              "-h servidor -p 5432 -U postgres -F c -b -v -f \"" + dump + "\" \"ordane\"");
    // Values from the product's configuration file stay one word each.
    run::TOrdaneParams estranho{"a b", "u;x", "ba\"nco $X", ""};
    auto palavras = platform::SplitCommandWords(run::ParametrosDumpOrdane(estranho, false));
    EXPECT_EQ(palavras, (std::vector<std::string>{"-h", "a b", "-p", "5432", "-U", "u;x", "-F", "c", "-b", "-v", "-f",
                                                  dump, "ba\"nco $X"}));

    AmbienteRun a;
    a.AdicionarTrabalho(1, "Ordane", a.Destino());
    auto &t = a.store->Trabalhos();
    run::ConfigurarDumpOrdane(t, "Before", false, p);
    EXPECT_EQ(t.State(), store::TableState::Browse);
    EXPECT_EQ(t.AsString("BeforeEvent_ExeFile"), "");
    run::ConfigurarDumpOrdane(t, "Before", true, p);
    EXPECT_EQ(t.State(), store::TableState::Edit); // the wizard stores it
    t.Post();
    if (fs::exists(kBin + "pg_dump")) {
        EXPECT_EQ(t.AsString("BeforeEvent_ExeFile"), kBin + "pg_dump");
        EXPECT_EQ(run::VersaoPrincipalPgDump(kBin + "pg_dump"), 15);
        EXPECT_EQ(t.AsString("BeforeEvent_Param"), run::ParametrosDumpOrdane(p, false)); // no "-i" for pg_dump 15
    }
    EXPECT_TRUE(t.AsBoolean("BeforeEvent_Aguard"));
    if (tmpAntigo.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", tmpAntigo.c_str(), 1);
}

class ServidorPostgresTest : public ::testing::Test {
protected:
    ServidorPostgres servidor;
    std::string tmpAntigo;

    void SetUp() override {
        tmpAntigo = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        std::string motivo;
        if (!servidor.Iniciar("tarvo", kSenha, motivo)) {
            if (!motivo.empty())
                GTEST_SKIP() << motivo;
            FAIL() << "the PostgreSQL server did not start";
        }
        servidor.Sql("postgres", "CREATE DATABASE ordane");
        servidor.Sql(
            "ordane",
            "CREATE TABLE abastecimento (id serial PRIMARY KEY, bomba int, litros numeric(10,3));"
            "CREATE TABLE bomba (id int PRIMARY KEY, nome text);"
            "INSERT INTO bomba VALUES (1, 'Gasolina'), (2, 'Diesel');"
            "INSERT INTO abastecimento (bomba, litros) SELECT 1 + i % 2, i * 1.5 FROM generate_series(1, 500) i;");
    }

    void TearDown() override {
        if (tmpAntigo.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", tmpAntigo.c_str(), 1);
    }
};

TEST_F(ServidorPostgresTest, TheRunDumpsTheDatabaseAndArchivesTheDumpWithoutFolder) {
    TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    AmbienteRun a{false, true};
    a.AdicionarTrabalho(1, "Ordane", a.Destino());
    auto &t = a.store->Trabalhos();
    run::ConfigurarDumpOrdane(t, "Before", true, {"127.0.0.1", "tarvo", "ordane", kSenha});
    t.Post();
    a.AdicionarItem(run::ArquivoDumpOrdane(), false, false, "[Wizard]");
    a.store->GuardarSenhaBanco(1, kSenha); // the kept password, handed to pg_dump alone
    ASSERT_EQ(std::getenv("PGPASSWORD"), nullptr);

    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);

    EXPECT_TRUE(a.TemLinha("|    |   Programa:" + kBin + "pg_dump"));
    for (const auto &l : a.Linhas())
        EXPECT_EQ(l.find("código de saída"), std::string::npos) << l;
    EXPECT_EQ(a.log->Texto().find(kSenha), std::string::npos);
    auto arquivos = run::ListarConjuntoRetencao((a.pasta / "destino").string(), "*dados.zip");
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_EQ(NomesVerificados(arquivos[0]), (std::vector<std::string>{"Ordane.backup"}));

    auto extraido = tmp / "extraido.backup";
    auto py = RunProgram({"/usr/bin/python3", "-c",
                          "import sys, zipfile\n"
                          "open(sys.argv[2], 'wb').write(zipfile.ZipFile(sys.argv[1]).read('Ordane.backup'))\n",
                          arquivos[0], extraido.string()});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    auto lista = RunProgram({kBin + "pg_restore", "--list", extraido.string()});
    ASSERT_EQ(lista.exitCode, 0) << lista.err;
    EXPECT_NE(lista.out.find("TABLE public abastecimento"), std::string::npos) << lista.out;
    EXPECT_NE(lista.out.find("TABLE DATA public bomba"), std::string::npos) << lista.out;
}

} // namespace
