// The Ordane dump command against a real PostgreSQL server started by the test on 127.0.0.1:5432 (the port is
// fixed by the dump command): the run dumps the database with the password handed to pg_dump alone, archives
// "Ordane.backup" without its folder, and pg_restore reads the archived dump.
#include "ApoioRun.h"
#include "platform/PrintableText.h"
#include "platform/Process.h"
#include "run/DumpOrdane.h"
#include "run/ExcluirArquivosAntigos.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/ServidorPostgres.h"
#include "support/ZipReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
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
              "-i --host=servidor --port=5432 --username=postgres -F c -b -v -f \"" + dump +
                  "\" -- \"dbname='ordane'\"");
    EXPECT_EQ(run::ParametrosDumpOrdane(p, false),
              "--host=servidor --port=5432 --username=postgres -F c -b -v -f \"" + dump + "\" -- \"dbname='ordane'\"");
    // Values from the product's configuration file stay one word each, and each stays the value it is: an option
    // of its own, an option's argument or a connection key.
    struct Caso {
        run::TOrdaneParams params;
        std::vector<std::string> palavras;
    } casos[] = {
        {{"a b", "u;x", "ba\"nco $X", ""}, {"--host=a b", "--username=u;x", "dbname='ba\"nco $X'"}},
        {{"-f/tmp/x", "-f/tmp/y", "-f/tmp/z", ""}, {"--host=-f/tmp/x", "--username=-f/tmp/y", "dbname='-f/tmp/z'"}},
        {{"h=1", "u'", "dbname=postgres host=evil", ""},
         {"--host=h=1", "--username=u'", "dbname='dbname=postgres host=evil'"}},
        {{"", "", "a'b\\c", ""}, {"--host=", "--username=", "dbname='a\\'b\\\\c'"}},
        {{"x\ny", "\\", "l1\nl2\r", ""}, {"--host=x\ny", "--username=\\", "dbname='l1\nl2\r'"}},
    };
    for (const Caso &c : casos) {
        auto palavras = platform::SplitCommandWords(run::ParametrosDumpOrdane(c.params, false));
        EXPECT_EQ(palavras, (std::vector<std::string>{c.palavras[0], "--port=5432", c.palavras[1], "-F", "c", "-b",
                                                      "-v", "-f", dump, "--", c.palavras[2]}))
            << c.params.Banco;
    }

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
        ASSERT_TRUE(servidor.Iniciar("tarvo", kSenha)) << "the PostgreSQL server did not start";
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
    EXPECT_EQ(NamesReadersAccept(arquivos[0]), (std::vector<std::string>{"Ordane.backup"}));

    auto extraido = tmp / "extraido.backup";
    WriteFileBytes(extraido, StoredBytes(arquivos[0], "Ordane.backup"));
    auto lista = RunProgram({kBin + "pg_restore", "--list", extraido.string()});
    ASSERT_EQ(lista.exitCode, 0) << lista.err;
    EXPECT_NE(lista.out.find("TABLE public abastecimento"), std::string::npos) << lista.out;
    EXPECT_NE(lista.out.find("TABLE DATA public bomba"), std::string::npos) << lista.out;
}

// Values of ConfigKelt.ini that would be options or connection keys if pasted into the command, against the real
// pg_dump and server: each reaches pg_dump as a value. A hostile database name is dumped as the database of that
// very name (created here for it); a hostile server or user makes the dump fail, named in the log. Nothing is
// ever written outside the dump file, and the log names the command as it was given.
TEST(DumpOrdaneHostil, ConfigurationValuesNeverBecomeOptionsOrConnectionKeys) {
    ServidorPostgres servidor;
    ASSERT_TRUE(servidor.Iniciar("tarvo", kSenha)) << "PostgreSQL did not start here";
    TempDir fora;
    const std::string alvo = (fora / "x").string(); // where an injected -f would write
    struct Caso {
        const char *nome;
        run::TOrdaneParams params;
        bool dumpa; // true: the database of that name is created and dumped
    } casos[] = {
        {"banco como opção", {"127.0.0.1", "tarvo", "-f" + alvo, kSenha}, true},
        {"banco como conexão", {"127.0.0.1", "tarvo", "dbname=postgres host=evil", kSenha}, true},
        {"banco com aspas", {"127.0.0.1", "tarvo", "a'b", kSenha}, true},
        {"banco com barra invertida e aspas", {"127.0.0.1", "tarvo", "c\\' port=1", kSenha}, true},
        {"banco com quebra de linha", {"127.0.0.1", "tarvo", "linha\n-f" + alvo, kSenha}, true},
        {"servidor como opção", {"-f" + alvo, "tarvo", "postgres", kSenha}, false},
        {"servidor com =", {"host=127.0.0.1 dbname=postgres", "tarvo", "postgres", kSenha}, false},
        {"usuário como opção", {"127.0.0.1", "-f" + alvo, "postgres", kSenha}, false},
        {"usuário como conexão", {"127.0.0.1", "postgres password=x", "postgres", kSenha}, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TempDir tmp;
        ScopedEnv pastaTemporaria("TMPDIR", tmp.path().string());
        if (c.dumpa) {
            std::string nome;
            for (char ch : c.params.Banco)
                nome += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            servidor.Sql("postgres", "CREATE DATABASE \"" + nome + "\"");
        }
        AmbienteRun a{false, true};
        a.AdicionarTrabalho(1, "Ordane", a.Destino());
        auto &t = a.store->Trabalhos();
        run::ConfigurarDumpOrdane(t, "Before", true, c.params);
        t.Post();
        a.AdicionarItem(run::ArquivoDumpOrdane(), false, false, "[Wizard]");
        a.store->GuardarSenhaBanco(1, kSenha);
        a.execucao->btnIniciarClick();

        EXPECT_FALSE(fs::exists(alvo));
        EXPECT_EQ(std::distance(fs::directory_iterator(fora.path()), fs::directory_iterator()), 0);
        std::vector<std::string> naTemporaria;
        for (const auto &f : fs::directory_iterator(tmp.path()))
            if (f.path().filename().string().rfind("tarvo-test-", 0) != 0) // the test's own folder
                naTemporaria.push_back(f.path().filename().string());
        EXPECT_EQ(naTemporaria, std::vector<std::string>{"Ordane.backup"}); // the dump alone
        EXPECT_TRUE(
            a.TemLinha("|    |   Parâmetros: " + platform::PrintableText(run::ParametrosDumpOrdane(c.params, false))));
        const bool falhou = a.log->Texto().find("código de saída") != std::string::npos;
        EXPECT_EQ(falhou, !c.dumpa) << a.log->Texto();
        if (c.dumpa) {
            auto lista = RunProgram({kBin + "pg_restore", "--list", run::ArquivoDumpOrdane()});
            ASSERT_EQ(lista.exitCode, 0) << lista.err;
            // The header names the database dumped: the one of that exact name, not the one the text spelled
            // (pg_restore shows a line break of the name as a blank).
            std::string nome = c.params.Banco;
            std::replace(nome.begin(), nome.end(), '\n', ' ');
            EXPECT_NE(lista.out.find(";     dbname: " + nome + "\n"), std::string::npos) << lista.out;
        }
    }
}

} // namespace
