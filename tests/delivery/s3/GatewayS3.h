#pragma once
// One real S3 server for the whole suite: a one-node Ceph cluster with its RADOS Gateway on 127.0.0.1, started
// once by a gtest Environment through the shared peer script (about 20 s, up to 1 GiB of memory) and stopped at
// the end by the pids that script recorded. curl, an independent client, creates buckets and reads objects back.
#include "delivery/ConfiguracaoDestino.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace tarvo::testing {

class GatewayS3 : public ::testing::Environment {
public:
    static constexpr const char *kChave = "TARVOTESTE0001";
    static constexpr const char *kSegredo = "segredo/dos+testes=0001";

    void SetUp() override;
    void TearDown() override;

    // The running gateway; null before SetUp, after a failed start and once Parar() stopped it.
    static GatewayS3 *Ativo();

    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(porta_); }
    int Porta() const { return porta_; }
    // An active target for `bucket` with the suite's keys.
    delivery::ConfiguracaoDestino Destino(const std::string &bucket, const std::string &prefixo = {}) const;

    // curl with SigV4 and the suite's keys; returns the HTTP status, the body in `corpo` (or into `saida`).
    long Curl(const std::vector<std::string> &argumentos, std::string *corpo = nullptr,
              const std::filesystem::path &saida = {}) const;
    void CriarBucket(const std::string &bucket) const;
    // The object's bytes as a file, read by curl.
    bool Baixar(const std::string &bucket, const std::string &chave, const std::filesystem::path &arquivo) const;
    // The keys of the bucket (ListObjectsV2, first page), and the multipart uploads still open.
    std::vector<std::string> Chaves(const std::string &bucket) const;
    std::string EnviosEmPartesAbertos(const std::string &bucket) const;

    // Stops the whole gateway now (a case that needs it gone); later cases in this process fail.
    void Parar();

private:
    bool Iniciar();
    std::unique_ptr<TempDir> pasta_;
    int porta_ = 0;
    bool ativo_ = false;
};

// Fails the current case when the gateway is not running (it did not start, or a case stopped it).
#define EXIGIR_GATEWAY()                                                                                               \
    if (!::tarvo::testing::GatewayS3::Ativo())                                                                         \
    GTEST_FAIL() << "the S3 gateway is not running"

} // namespace tarvo::testing
