#pragma once
// A PostgreSQL 15 server of the test's own on 127.0.0.1:5432 (the port the Ordane dump command fixes), with
// one user whose password is required (scram-sha-256). Stopped by the destructor. Another test run may hold
// the port for a while: starting waits for it to be free before giving up.
#include "support/RunProgram.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::testing {

class ServidorPostgres {
public:
    static constexpr const char *kBin = "/usr/lib/postgresql/15/bin/";

    ServidorPostgres() = default;
    ~ServidorPostgres();
    ServidorPostgres(const ServidorPostgres &) = delete;
    ServidorPostgres &operator=(const ServidorPostgres &) = delete;

    // True when the server runs; false after a failure reported to the test (PostgreSQL 15 missing, the port
    // still taken after two minutes, the server not starting).
    bool Iniciar(const std::string &usuario, const std::string &senha);
    // Runs SQL through psql as that user; reports a failure to the test.
    void Sql(const std::string &banco, const std::string &sql);

private:
    std::vector<std::string> Comando(std::vector<std::string> argv) const;

    std::filesystem::path base_, dados_;
    std::vector<std::string> comoPostgres_;
    std::string usuario_, senha_;
    bool iniciado_ = false;
};

} // namespace tarvo::testing
