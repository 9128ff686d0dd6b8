/*
 * Starts a throwaway PostgreSQL 15 cluster for one test and removes it afterwards. Iniciar checks
 * that the binaries exist, waits for port 5432 to be free, makes a private folder holding a
 * password file and the data directory, runs initdb with scram-sha-256, and starts the server with
 * pg_ctl, retrying while the port is taken. When the process runs as root, every server command
 * goes through Comando, which puts runuser in front so it runs as the postgres user. Sql then
 * connects over TCP with the stored user and password. The destructor stops the server only if the
 * start succeeded, and removes the folder if one was made.
 */
#include "support/ServidorPostgres.h"

#include "support/EsperarAte.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

// Probes the port by trying to connect on loopback: a successful connect means something already
// listens there.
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

} // namespace

bool ServidorPostgres::Iniciar(const std::string &usuario, const std::string &senha) {
    const std::string bin = kBin;
    if (!fs::exists(bin + "initdb") || !fs::exists(bin + "pg_dump")) {
        ADD_FAILURE() << "PostgreSQL 15 is missing (" << bin
                      << "): the Debian package postgresql, which scripts/install-deps.sh installs";
        return false;
    }
    // Polls every 500 ms for up to two minutes, since a concurrent test run may still hold the
    // fixed port.
    if (!EsperarAte([] { return !PortaOcupada(5432); }, std::chrono::minutes(2), std::chrono::milliseconds(500))) {
        ADD_FAILURE() << "127.0.0.1:5432 stayed taken for two minutes (the dump command's port is fixed)";
        return false;
    }
    usuario_ = usuario;
    senha_ = senha;
    // mkdtemp replaces the XXXXXX in place, so the array must be writable; base_ then takes the
    // resulting name.
    char modelo[] = "/tmp/tarvo-pg-XXXXXX";
    if (!mkdtemp(modelo)) {
        ADD_FAILURE() << "mkdtemp";
        return false;
    }
    base_ = modelo;
    dados_ = base_ / "dados";
    // Mode 0711: the owner has full access, while group and others can pass through the folder but
    // not list it.
    fs::permissions(base_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    WriteFileBytes(base_ / "senha", senha + "\n");
    if (geteuid() == 0) { // initdb refuses root: the server runs as postgres
        passwd *pw = getpwnam("postgres");
        if (!pw || chown(base_.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
            chown((base_ / "senha").c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            ADD_FAILURE() << "cannot hand the server folder to the postgres user";
            return false;
        }
        // Stored so that Comando puts this prefix in front of every later server command,
        // including the stop in the destructor.
        comoPostgres_ = {"runuser", "-u", "postgres", "--"};
    }
    // The password file gives the superuser its password without a prompt; --no-sync skips
    // flushing the new files to disk.
    auto r = RunProgram(Comando({bin + "initdb", "-D", dados_.string(), "-U", usuario, "-A", "scram-sha-256",
                                 "--no-sync", "--pwfile=" + (base_ / "senha").string()}),
                        {}, std::chrono::seconds(120));
    if (r.exitCode != 0) {
        ADD_FAILURE() << r.out << r.err;
        return false;
    }
    // Another run may have taken the port meanwhile; pg_ctl then fails and the start is tried again.
    for (int tentativa = 0;; ++tentativa) {
        // -w waits until the server accepts connections; -k puts the Unix socket in the private
        // folder, and listen_addresses limits TCP to loopback.
        r = RunProgram(
            Comando({bin + "pg_ctl", "-D", dados_.string(), "-l", (base_ / "servidor.log").string(), "-w", "-o",
                     "-p 5432 -k " + base_.string() + " -c listen_addresses=127.0.0.1 -c fsync=off", "start"}),
            {}, std::chrono::seconds(120));
        if (r.exitCode == 0)
            break;
        // Six attempts in all (tentativa 0 to 5), ten seconds apart; only the last failure's
        // output is reported.
        if (tentativa == 5) {
            ADD_FAILURE() << r.out << r.err;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    // Set only after a successful start, so the destructor never tries to stop a server that did
    // not run.
    iniciado_ = true;
    return true;
}

ServidorPostgres::~ServidorPostgres() {
    if (iniciado_)
        RunProgram(Comando({std::string(kBin) + "pg_ctl", "-D", dados_.string(), "-m", "fast", "-w", "stop"}), {},
                   std::chrono::seconds(60));
    if (!base_.empty()) {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
}

// Puts the runuser prefix in front, which is empty unless running as root; e.g. {initdb, -D, d}
// becomes {runuser, -u, postgres, --, initdb, -D, d}.
std::vector<std::string> ServidorPostgres::Comando(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), comoPostgres_.begin(), comoPostgres_.end());
    return argv;
}

void ServidorPostgres::Sql(const std::string &banco, const std::string &sql) {
    // The password goes in through PGPASSWORD in the child's environment; ON_ERROR_STOP=1 stops at
    // the first failing statement and makes psql exit non-zero, so the expectation below catches
    // it.
    auto r = RunProgram({std::string(kBin) + "psql", "-h", "127.0.0.1", "-p", "5432", "-U", usuario_, "-d", banco, "-v",
                         "ON_ERROR_STOP=1", "-c", sql},
                        {}, std::chrono::seconds(60), {"PGPASSWORD=" + senha_});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

} // namespace tarvo::testing
