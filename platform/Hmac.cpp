// HMAC-SHA-256 through OpenSSL's EVP_MAC.
#include "platform/Hmac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace tarvo::platform {

// The destructor frees the context before the algorithm it was made from; it runs on the partly
// built State as well when the constructor throws, through state_.
struct HmacSha256::State {
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *ctx = nullptr;
    ~State() {
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
    }
};

HmacSha256::HmacSha256(std::string_view key) : state_(std::make_unique<State>()) {
    state_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    state_->ctx = state_->mac ? EVP_MAC_CTX_new(state_->mac) : nullptr;
    char digest[] = "SHA256";
    // A buffer size of 0 makes OpenSSL take the digest name's length from its terminating null.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
    if (!state_->ctx ||
        EVP_MAC_init(state_->ctx, reinterpret_cast<const unsigned char *>(key.data()), key.size(), params) != 1)
        throw std::runtime_error("cannot set up HMAC-SHA-256");
}

HmacSha256::~HmacSha256() = default;

void HmacSha256::Update(const void *data, size_t size) {
    // Empty pieces are skipped, so Update(nullptr, 0) never reaches the library.
    if (size > 0 && EVP_MAC_update(state_->ctx, static_cast<const unsigned char *>(data), size) != 1)
        throw std::runtime_error("HMAC-SHA-256 failed");
}

std::string HmacSha256::Final() {
    std::string code(kSize, '\0');
    size_t length = 0;
    // Any length other than kSize counts as failure, so every returned code has exactly 32 bytes.
    if (EVP_MAC_final(state_->ctx, reinterpret_cast<unsigned char *>(code.data()), &length, code.size()) != 1 ||
        length != kSize)
        throw std::runtime_error("HMAC-SHA-256 failed");
    return code;
}

bool SameCode(std::string_view a, std::string_view b) {
    // Codes of unequal length differ at once; for equal lengths CRYPTO_memcmp reads every byte, so
    // the time does not show where they first differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tarvo::platform
