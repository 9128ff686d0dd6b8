#pragma once
// Shared pieces of the delivery tests: real servers started on 127.0.0.1 and stopped by pid, a test
// certificate made with the openssl tool, a run log in a temporary folder and a progress bar stand-in.
#include "delivery/ClienteFtp.h"
#include "platform/DateTime.h"
#include "run/RunLog.h"
#include "support/FakeClock.h"
#include "support/ServidorPython.h"
#include "support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvo::testing {

// A server script of tests/delivery/peers.
class ServidorPeer : public ServidorPython {
public:
    ServidorPeer(const std::string &script, const std::vector<std::string> &args, const std::filesystem::path &pasta);
};

// A self-signed certificate for 127.0.0.1 (and localhost): cert.pem, key.pem in its own folder.
struct CertificadoTeste {
    CertificadoTeste();
    TempDir pasta;
    std::filesystem::path cert, key;
    bool ok = false;
};

// The upload's progress bar: records what it was shown.
class FakeBarraProgresso : public delivery::BarraProgresso {
public:
    void MostrarProgresso(bool visivel) override { progressoVisivel.push_back(visivel); }
    void DefinirProgresso(int percentual) override { percentuais.push_back(percentual); }

    std::vector<bool> progressoVisivel;
    std::vector<int> percentuais;
};

// A run log writing to a temporary folder, with the fixed clock.
struct LogTeste {
    TempDir pasta;
    FakeClock relogio{At(2024, 3, 15, 14, 30, 5)};
    run::RunLog log{pasta / "TarvoBackup.log", relogio};
    // The log's lines without their stamp ("15/03/2024 14:30:05: " is cut off).
    std::vector<std::string> Mensagens() const;
};

std::string LerArquivo(const std::filesystem::path &arquivo); // "" when missing

} // namespace tarvo::testing
