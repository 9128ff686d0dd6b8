// The Ordane dump command against a real PostgreSQL server started by the test on 127.0.0.1:5432 (the port is
// fixed by the dump command): the run dumps the database with the password handed to pg_dump alone, archives
// "Ordane.backup" without its folder, and pg_restore reads the archived dump.
#include "ApoioRun.h"
#include "LeitoresZip.h"
#include "platform/Process.h"
#include "run/DumpOrdane.h"
#include "run/ExcluirArquivosAntigos.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";
const std::string kSenha = "s3nha Teste";

bool PortaOcupada(int porta) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(porta));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ocupada = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ocupada;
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

class ServidorPostgres : public ::testing::Test {
protected:
    fs::path base, dados;
    std::vector<std::string> comoPostgres;
    bool iniciado = false;
    std::string tmpAntigo;

    void SetUp() override {
        if (!fs::exists(kBin + "initdb") || !fs::exists(kBin + "pg_dump"))
            GTEST_SKIP() << "PostgreSQL 15 is not installed";
        if (PortaOcupada(5432))
            GTEST_SKIP() << "127.0.0.1:5432 is taken (the dump command's port is fixed); stop the server there first";
        char modelo[] = "/tmp/tarvo-pg-XXXXXX";
        ASSERT_NE(mkdtemp(modelo), nullptr);
        base = modelo;
        dados = base / "dados";
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        WriteFileBytes(base / "senha", kSenha + "\n");
        if (geteuid() == 0) { // initdb refuses root: the server runs as postgres
            passwd *pw = getpwnam("postgres");
            ASSERT_NE(pw, nullptr);
            ASSERT_EQ(chown(base.c_str(), pw->pw_uid, pw->pw_gid), 0);
            ASSERT_EQ(chown((base / "senha").c_str(), pw->pw_uid, pw->pw_gid), 0);
            comoPostgres = {"runuser", "-u", "postgres", "--"};
        }
        auto r = RunProgram(Comando({kBin + "initdb", "-D", dados.string(), "-U", "tarvo", "-A", "scram-sha-256",
                                     "--no-sync", "--pwfile=" + (base / "senha").string()}),
                            {}, std::chrono::seconds(120));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        r = RunProgram(
            Comando({kBin + "pg_ctl", "-D", dados.string(), "-l", (base / "servidor.log").string(), "-w", "-o",
                     "-p 5432 -k " + base.string() + " -c listen_addresses=127.0.0.1 -c fsync=off", "start"}),
            {}, std::chrono::seconds(120));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        iniciado = true;
        Sql("postgres", "CREATE DATABASE ordane");
        Sql("ordane",
            "CREATE TABLE abastecimento (id serial PRIMARY KEY, bomba int, litros numeric(10,3));"
            "CREATE TABLE bomba (id int PRIMARY KEY, nome text);"
            "INSERT INTO bomba VALUES (1, 'Gasolina'), (2, 'Diesel');"
            "INSERT INTO abastecimento (bomba, litros) SELECT 1 + i % 2, i * 1.5 FROM generate_series(1, 500) i;");
        tmpAntigo = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    }

    void TearDown() override {
        if (iniciado) {
            RunProgram(Comando({kBin + "pg_ctl", "-D", dados.string(), "-m", "fast", "-w", "stop"}), {},
                       std::chrono::seconds(60));
        }
        if (!base.empty())
            fs::remove_all(base);
        if (tmpAntigo.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", tmpAntigo.c_str(), 1);
    }

    std::vector<std::string> Comando(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), comoPostgres.begin(), comoPostgres.end());
        return argv;
    }

    void Sql(const std::string &banco, const std::string &sql) {
        auto r = RunProgram({kBin + "psql", "-h", "127.0.0.1", "-p", "5432", "-U", "tarvo", "-d", banco, "-v",
                             "ON_ERROR_STOP=1", "-c", sql},
                            {}, std::chrono::seconds(60), {"PGPASSWORD=" + kSenha});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
};

TEST_F(ServidorPostgres, TheRunDumpsTheDatabaseAndArchivesTheDumpWithoutFolder) {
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
