/*
 * Checks a detached signature over a downloaded file against a PEM public key using OpenSSL, and
 * returns true only when verification returns exactly 1. Every failure returns false and, when
 * `motivo` is not null, stores a Portuguese reason in it. Ed25519 and Ed448 keys verify the whole
 * file, read into memory, in a single call. Other key types use SHA-256 and are fed the file in 64
 * KiB blocks. The unique_ptr deleters free the BIO, key and context on every return path.
 */
#include "update/AssinaturaArquivo.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <vector>

namespace tarvo::update {

namespace {

struct LiberarChave {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct LiberarContexto {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
struct LiberarBio {
    void operator()(BIO *b) const { BIO_free(b); }
};

// Lets each failure be a single return statement; a null `motivo` means the caller only wants the
// result.
bool Falha(std::string *motivo, const char *texto) {
    if (motivo)
        *motivo = texto;
    return false;
}

} // namespace

bool VerificarAssinatura(const std::filesystem::path &arquivo, std::string_view assinatura,
                         std::string_view chavePublicaPem, std::string *motivo) {
    // The key is parsed before the signature or the file is looked at, so a missing or unreadable
    // key is reported ahead of any other fault.
    if (chavePublicaPem.empty())
        return Falha(motivo, "nenhuma chave pública de publicação configurada");
    std::unique_ptr<BIO, LiberarBio> bio(
        BIO_new_mem_buf(chavePublicaPem.data(), static_cast<int>(chavePublicaPem.size())));
    std::unique_ptr<EVP_PKEY, LiberarChave> chave(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)
                                                      : nullptr);
    if (!chave)
        return Falha(motivo, "a chave pública de publicação não pôde ser lida");
    if (assinatura.empty())
        return Falha(motivo, "assinatura vazia");

    std::ifstream entrada(arquivo, std::ios::binary);
    if (!entrada)
        return Falha(motivo, "o arquivo baixado não pôde ser lido");
    std::unique_ptr<EVP_MD_CTX, LiberarContexto> ctx(EVP_MD_CTX_new());
    const int tipo = EVP_PKEY_get_base_id(chave.get());
    // EdDSA keys take no separate digest, so a null digest is passed to EVP_DigestVerifyInit for
    // them and SHA-256 for every other key type.
    const bool semResumo = tipo == EVP_PKEY_ED25519 || tipo == EVP_PKEY_ED448;
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, semResumo ? nullptr : EVP_sha256(), nullptr, chave.get()) != 1)
        return Falha(motivo, "o tipo da chave pública não é aceito");

    const auto *bytesAssinatura = reinterpret_cast<const unsigned char *>(assinatura.data());
    int resultado = 0;
    if (semResumo) {
        // These keys sign the whole message at once.
        std::vector<char> conteudo((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
        if (entrada.bad())
            return Falha(motivo, "o arquivo baixado não pôde ser lido");
        resultado = EVP_DigestVerify(ctx.get(), bytesAssinatura, assinatura.size(),
                                     reinterpret_cast<const unsigned char *>(conteudo.data()), conteudo.size());
    } else {
        std::vector<char> bloco(1 << 16);
        // The loop runs while a full block is read or a short last read still returned bytes, and
        // gcount gives the count in both cases; for example, a 70000-byte file gives 65536 and
        // then 4464.
        while (entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) || entrada.gcount() > 0) {
            if (EVP_DigestVerifyUpdate(ctx.get(), bloco.data(), static_cast<size_t>(entrada.gcount())) != 1)
                return Falha(motivo, "falha ao conferir a assinatura");
        }
        if (entrada.bad())
            return Falha(motivo, "o arquivo baixado não pôde ser lido");
        resultado = EVP_DigestVerifyFinal(ctx.get(), bytesAssinatura, assinatura.size());
    }
    // The verify calls return 1 on a match, 0 on a mismatch and a negative value on other errors;
    // every result other than 1 is reported as a mismatch.
    if (resultado != 1)
        return Falha(motivo, "a assinatura não confere");
    return true;
}

} // namespace tarvo::update
