#include "ApoioEntregas.h"

#include "support/RunProgram.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvo::testing {

ServidorPeer::ServidorPeer(const std::string &script, const std::vector<std::string> &args,
                           const std::filesystem::path &pasta) {
    // A file of its own: the parent reads it before the child has even opened it.
    static int contador = 0;
    saida_ = pasta / (script + "." + std::to_string(++contador) + ".saida");
    std::filesystem::remove(saida_);
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(TARVO_PEERS_DIR) + "/" + script};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that dies takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = open(saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        const int nada = open("/dev/null", O_RDONLY);
        dup2(nada, 0);
        std::vector<char *> a;
        for (auto &s : argv)
            a.push_back(s.data());
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < limite) {
        const std::string texto = LerArquivo(saida_);
        if (const auto p = texto.find("READY "); p != std::string::npos && texto.find('\n', p) != std::string::npos) {
            porta_ = std::atoi(texto.c_str() + p + 6);
            return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServidorPeer::~ServidorPeer() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 150; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string ServidorPeer::Saida() const {
    return LerArquivo(saida_);
}

CertificadoTeste::CertificadoTeste() {
    cert = pasta / "cert.pem";
    key = pasta / "key.pem";
    const auto r = RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(),
                               "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                              {}, std::chrono::seconds(60));
    ok = r.exitCode == 0;
}

std::vector<std::string> LogTeste::Mensagens() const {
    std::vector<std::string> mensagens;
    const std::string texto = log.Texto();
    size_t inicio = 0;
    while (inicio < texto.size()) {
        size_t fim = texto.find("\r\n", inicio);
        if (fim == std::string::npos)
            fim = texto.size();
        std::string linha = texto.substr(inicio, fim - inicio);
        const std::string carimbo = "15/03/2024 14:30:05: ";
        if (linha.rfind(carimbo, 0) == 0)
            linha = linha.substr(carimbo.size());
        mensagens.push_back(linha);
        inicio = fim + 2;
    }
    return mensagens;
}

std::string LerArquivo(const std::filesystem::path &arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarvo::testing
