/*
 * Helpers for the update tests: a wrapper that runs the Python update server over a folder, an
 * OpenSSL key pair that signs bytes, and builders for an information page and a signed published
 * file. ServidorAtualizacao passes its folder, log and optional certificate to the script and
 * builds URLs from the port the script reports. ChavePublicacao keeps an EVP_PKEY behind a private
 * struct, and PublicarAssinado uses its Assinar to write a file next to its .sig.
 */
#include "ApoioAtualizacao.h"

#include "support/TempDir.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <vector>

namespace tarvo::testing {

ServidorAtualizacao::ServidorAtualizacao(const std::filesystem::path &pasta, const std::filesystem::path &registro,
                                         const std::filesystem::path &certificado, const std::filesystem::path &chave)
    : registro_(registro) {
    // Numbers each server's output file, so several servers whose logs share a folder in one
    // process do not overwrite each other's output.
    static int contador = 0;
    std::vector<std::string> args = {"--dir", pasta.string(), "--log", registro.string()};
    // A certificate switches the scheme to https; the key path is passed along with it without
    // being checked.
    if (!certificado.empty()) {
        esquema_ = "https";
        args.insert(args.end(), {"--cert", certificado.string(), "--key", chave.string()});
    }
    servidor_ = std::make_unique<ServidorPython>(std::string(TARVO_UPDATE_PEERS_DIR) + "/servidor_atualizacao.py", args,
                                                 registro.parent_path() /
                                                     ("servidor." + std::to_string(++contador) + ".saida"));
}

std::string ServidorAtualizacao::Endereco(const std::string &caminho) const {
    return esquema_ + "://127.0.0.1:" + std::to_string(servidor_->Porta()) + "/" + caminho;
}

std::string ServidorAtualizacao::Pedidos() const {
    return std::filesystem::exists(registro_) ? ReadFileBytes(registro_) : std::string();
}

struct ChavePublicacao::Dados {
    EVP_PKEY *chave = nullptr;
};

// RSA gets 2048 bits and EC the P-256 curve; any other name, such as ED25519, goes to OpenSSL with
// no parameters. A type OpenSSL cannot make yields no key, and the constructor throws.
ChavePublicacao::ChavePublicacao(const std::string &tipo) : dados_(std::make_unique<Dados>()) {
    if (tipo == "RSA")
        dados_->chave = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    else if (tipo == "EC")
        dados_->chave = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    else
        dados_->chave = EVP_PKEY_Q_keygen(nullptr, nullptr, tipo.c_str());
    if (!dados_->chave)
        throw std::runtime_error("no key of type " + tipo);
}

ChavePublicacao::~ChavePublicacao() {
    EVP_PKEY_free(dados_->chave);
}

// The public half is written as PEM into a memory BIO and copied out before the BIO is freed,
// since the data pointer belongs to the BIO.
std::string ChavePublicacao::PublicaPem() const {
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, dados_->chave);
    char *dados = nullptr;
    const long n = BIO_get_mem_data(bio, &dados);
    std::string pem(dados, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string ChavePublicacao::Assinar(const std::string &bytes) const {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const int tipo = EVP_PKEY_get_base_id(dados_->chave);
    // Ed25519 and Ed448 sign the message itself and take no digest, so they get nullptr; RSA and
    // EC hash with SHA-256.
    const EVP_MD *resumo = tipo == EVP_PKEY_ED25519 || tipo == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    size_t tamanho = 0;
    std::string assinatura;
    const auto *dados = reinterpret_cast<const unsigned char *>(bytes.data());
    // The first EVP_DigestSign, with a null buffer, only reports the maximum size. The second
    // writes the signature and sets its real length, which can be shorter (as with EC), hence the
    // second resize. If the first steps fail, the result is empty.
    if (EVP_DigestSignInit(ctx, nullptr, resumo, nullptr, dados_->chave) == 1 &&
        EVP_DigestSign(ctx, nullptr, &tamanho, dados, bytes.size()) == 1) {
        assinatura.resize(tamanho);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(assinatura.data()), &tamanho, dados, bytes.size());
        assinatura.resize(tamanho);
    }
    EVP_MD_CTX_free(ctx);
    return assinatura;
}

std::string PaginaInformacao(const std::map<std::string, std::string> &tags) {
    std::string pagina = "<HTML><HEAD>\r\n";
    bool alterna = false;
    // Tags come out in the map's sorted name order, and lines alternate between CONTENT and
    // content; two tags give CONTENT, then content.
    for (const auto &[nome, valor] : tags) {
        // CONTENT= is found in any letter case.
        pagina += "<META NAME=\"" + nome + "\" " + (alterna ? "content" : "CONTENT") + "=\"" + valor + "\">\r\n";
        alterna = !alterna;
    }
    return pagina + "</HEAD><BODY></BODY></HTML>\r\n";
}

void PublicarAssinado(const std::filesystem::path &pasta, const std::string &nome, const std::string &bytes,
                      const ChavePublicacao &chave) {
    // The .sig file holds the raw signature bytes from Assinar, with no encoding.
    WriteFileBytes(pasta / nome, bytes);
    WriteFileBytes(pasta / (nome + ".sig"), chave.Assinar(bytes));
}

} // namespace tarvo::testing
