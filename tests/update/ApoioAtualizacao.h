#pragma once
// Shared pieces of the update tests: the HTTP server script of peers/ on 127.0.0.1 (started and stopped by
// pid), a publisher's key pair made when the test runs (the private key never leaves memory), and an
// information page.
#include "support/ServidorPython.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tarvo::testing {

class ServidorAtualizacao {
public:
    // Serves the files of `pasta`; requests are logged to `registro`. With a certificate and its key, over
    // HTTPS.
    ServidorAtualizacao(const std::filesystem::path &pasta, const std::filesystem::path &registro,
                        const std::filesystem::path &certificado = {}, const std::filesystem::path &chave = {});
    bool Pronto() const { return servidor_->Pronto(); }
    std::string Endereco(const std::string &caminho) const; // http(s)://127.0.0.1:<port>/<caminho>
    std::string Pedidos() const;                            // the request log

private:
    std::string esquema_ = "http";
    std::filesystem::path registro_;
    std::unique_ptr<ServidorPython> servidor_;
};

// A key pair of the given OpenSSL type name ("ED25519", "RSA", "EC").
class ChavePublicacao {
public:
    explicit ChavePublicacao(const std::string &tipo = "ED25519");
    ~ChavePublicacao();
    ChavePublicacao(const ChavePublicacao &) = delete;
    ChavePublicacao &operator=(const ChavePublicacao &) = delete;

    std::string PublicaPem() const;
    // The detached signature of the bytes, as VerificarAssinatura expects it.
    std::string Assinar(const std::string &bytes) const;

private:
    struct Dados;
    std::unique_ptr<Dados> dados_;
};

// An information page: one META line per tag, in the page's own letter-case habits.
std::string PaginaInformacao(const std::map<std::string, std::string> &tags);

// Writes `bytes` as `nome` in `pasta` and its signature as `nome`.sig.
void PublicarAssinado(const std::filesystem::path &pasta, const std::string &nome, const std::string &bytes,
                      const ChavePublicacao &chave);

} // namespace tarvo::testing
