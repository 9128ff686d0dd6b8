/*
 * Puts the shared delivery-test pieces to work. A peer server is a Python script from the peers
 * folder, and its output goes to a numbered file. The test certificate is made by running openssl,
 * and only whether the tool exited with 0 is kept. The log reader cuts off the fixed clock's
 * stamp, and a whole file can be read into a string.
 */
#include "ApoioEntregas.h"

#include "support/LinhasCrLf.h"
#include "support/RunProgram.h"

#include <chrono>
#include <fstream>
#include <sstream>

namespace tarvo::testing {

namespace {

// A file of its own for each server's output.
std::filesystem::path SaidaDoServidor(const std::filesystem::path &pasta, const std::string &script) {
    // The counter is shared by every call for the life of the test program. Two servers from the
    // same script in the same folder therefore write to different files, e.g.
    // smtp_server.py.1.saida and then smtp_server.py.2.saida.
    static int contador = 0;
    return pasta / (script + "." + std::to_string(++contador) + ".saida");
}

} // namespace

ServidorPeer::ServidorPeer(const std::string &script, const std::vector<std::string> &args,
                           const std::filesystem::path &pasta)
    : ServidorPython(std::string(TARVO_PEERS_DIR) + "/" + script, args, SaidaDoServidor(pasta, script)) {}

CertificadoTeste::CertificadoTeste() {
    cert = pasta / "cert.pem";
    key = pasta / "key.pem";
    // Runs with a 60-second limit. The certificate is valid for two days and names both the
    // address and localhost, so a client that trusts this file accepts either host name.
    const auto r = RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(),
                               "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                              {}, std::chrono::seconds(60));
    // Any failure of the tool only leaves ok false; the TLS tests assert on it before they use
    // cert or key.
    ok = r.exitCode == 0;
}

std::vector<std::string> LogTeste::Mensagens() const {
    std::vector<std::string> mensagens = LinhasCrLf(log.Texto());
    // This stamp is what the fixed clock of LogTeste produces, so every stamped line starts with
    // exactly this text; lines that do not start with it are kept whole.
    const std::string carimbo = "15/03/2024 14:30:05: ";
    for (std::string &linha : mensagens)
        if (linha.rfind(carimbo, 0) == 0)
            linha = linha.substr(carimbo.size());
    return mensagens;
}

std::string LerArquivo(const std::filesystem::path &arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream s;
    // In binary mode the whole buffer is read with its bytes unchanged. A file that cannot be
    // opened gives nothing to read, so the result is empty.
    s << in.rdbuf();
    return s.str();
}

} // namespace tarvo::testing
