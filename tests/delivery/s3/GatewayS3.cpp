#include "GatewayS3.h"

#include "support/PortaLocal.h"
#include "support/RunProgram.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::testing {
namespace {

GatewayS3 *g_ativo = nullptr;

std::filesystem::path Script() {
    return SharedDir() / "peers" / "s3-radosgw";
}

// Why a start failed, as the daemons' logs say it (the script does not print it): their first few error lines
// that tell of a failure.
std::string LinhasDeErro(const std::filesystem::path &pasta) {
    std::string linhas;
    int contadas = 0;
    std::error_code erro;
    for (const auto &log : std::filesystem::directory_iterator(pasta / "log", erro)) {
        std::ifstream arquivo(log.path());
        for (std::string linha; contadas < 4 && std::getline(arquivo, linha);)
            if (linha.find(" -1 ") != std::string::npos &&
                (linha.find("fail") != std::string::npos || linha.find("unable") != std::string::npos)) {
                linhas += "  " + log.path().filename().string() + ": " + linha + "\n";
                ++contadas;
            }
    }
    return linhas;
}

} // namespace

GatewayS3 *GatewayS3::Ativo() {
    return g_ativo;
}

bool GatewayS3::Iniciar() {
    pasta_ = std::make_unique<TempDir>();
    porta_ = tarvo::testing::PortaSemNinguem();
    const auto r = RunProgram(
        {Script().string(), "start", (pasta_->path() / "gw").string(), std::to_string(porta_), kChave, kSegredo}, {},
        std::chrono::seconds(240));
    if (r.exitCode == 0)
        return true;
    std::cerr << "s3-radosgw start failed (" << r.exitCode << "): " << r.err << "\n"
              << LinhasDeErro(pasta_->path() / "gw");
    Parar();
    return false;
}

void GatewayS3::SetUp() {
    // A one-node cluster often fails its start within a second or two: the OSD sends its first command to the
    // monitor as soon as it is let in, and when the monitor map has not reached it yet, the command carries no
    // cluster id and is refused ("wrong fsid"); the OSD then gives up. How often depends on the threads' timing
    // (about one start in six here, both of two in one CI run), so a failed start is tried again on a new
    // cluster, many times if need be, as long as the attempts stay within a few minutes.
    const auto inicio = std::chrono::steady_clock::now();
    for (int tentativa = 0;
         tentativa < 30 && !ativo_ && std::chrono::steady_clock::now() - inicio < std::chrono::minutes(5); ++tentativa)
        ativo_ = Iniciar();
    if (ativo_)
        g_ativo = this;
}

void GatewayS3::Parar() {
    g_ativo = nullptr;
    if (!pasta_)
        return;
    // The script stops its daemons by the pids it recorded, but gives up on one that ignores SIGTERM for 5 s (a
    // gateway whose cluster went first): those are killed here, by the same pids.
    std::vector<pid_t> pids;
    {
        std::ifstream arquivo(pasta_->path() / "gw" / "pids");
        for (pid_t pid; arquivo >> pid;)
            pids.push_back(pid);
    }
    RunProgram({Script().string(), "stop", (pasta_->path() / "gw").string()});
    for (pid_t pid : pids)
        if (pid > 1 && ::kill(pid, 0) == 0)
            ::kill(pid, SIGKILL);
    ativo_ = false;
}

void GatewayS3::TearDown() {
    Parar();
    pasta_.reset();
}

delivery::ConfiguracaoDestino GatewayS3::Destino(const std::string &bucket, const std::string &prefixo) const {
    delivery::ConfiguracaoDestino d;
    d.id = 1;
    d.tipo = "S3";
    d.endpoint = Endpoint();
    d.bucket = bucket;
    d.prefixo = prefixo;
    d.chaveAcesso = kChave;
    d.chaveSecreta = kSegredo;
    d.ativo = true;
    return d;
}

long GatewayS3::Curl(const std::vector<std::string> &argumentos, std::string *corpo,
                     const std::filesystem::path &saida) const {
    std::vector<std::string> argv{"curl",        "-sS",
                                  "--noproxy",   "*",
                                  "--aws-sigv4", "aws:amz:us-east-1:s3",
                                  "--user",      std::string(kChave) + ":" + kSegredo,
                                  "-H",          "x-amz-content-sha256: UNSIGNED-PAYLOAD",
                                  "-w",          "\n%{http_code}",
                                  "-o",          saida.empty() ? "-" : saida.string()};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    const auto r = RunProgram(argv, {}, std::chrono::seconds(120));
    const size_t fim = r.out.rfind('\n');
    if (r.exitCode != 0 || fim == std::string::npos)
        return 0;
    if (corpo)
        *corpo = r.out.substr(0, fim);
    return std::stol(r.out.substr(fim + 1));
}

void GatewayS3::CriarBucket(const std::string &bucket) const {
    const long status = Curl({"-X", "PUT", Endpoint() + "/" + bucket});
    ASSERT_TRUE(status == 200 || status == 409) << bucket << ": " << status;
}

bool GatewayS3::Baixar(const std::string &bucket, const std::string &chave,
                       const std::filesystem::path &arquivo) const {
    return Curl({Endpoint() + "/" + bucket + "/" + chave}, nullptr, arquivo) == 200;
}

std::vector<std::string> GatewayS3::Chaves(const std::string &bucket) const {
    std::string corpo;
    EXPECT_EQ(Curl({Endpoint() + "/" + bucket + "?list-type=2"}, &corpo), 200) << corpo;
    std::vector<std::string> chaves;
    const std::regex chave("<Key>([^<]*)</Key>");
    for (auto it = std::sregex_iterator(corpo.begin(), corpo.end(), chave); it != std::sregex_iterator(); ++it)
        chaves.push_back((*it)[1].str());
    return chaves;
}

std::string GatewayS3::EnviosEmPartesAbertos(const std::string &bucket) const {
    std::string corpo;
    if (Curl({Endpoint() + "/" + bucket + "?uploads="}, &corpo) != 200 ||
        corpo.find("ListMultipartUploadsResult") == std::string::npos)
        return "(listing failed: " + corpo + ")";
    std::string abertos;
    const std::regex envio("<Upload>.*?<Key>([^<]*)</Key>");
    for (auto it = std::sregex_iterator(corpo.begin(), corpo.end(), envio); it != std::sregex_iterator(); ++it)
        abertos += (*it)[1].str() + " ";
    return abertos;
}

} // namespace tarvo::testing
