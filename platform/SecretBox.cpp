// Password protection: AES-256-GCM under a random per-user key. Stored form: the mark, then Base64 of
// nonce (12 bytes) + ciphertext + tag (16 bytes).
#include "platform/SecretBox.h"

#include "platform/Environment.h"
#include "platform/Hmac.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvo::platform {
namespace {

// Prefix of every protected value; IsProtectedSecret looks for it at position 0.
constexpr std::string_view kMark = "{TVB1}";
// 32-byte key for AES-256, 12-byte GCM nonce, 16-byte tag: the box is nonce, ciphertext, tag.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using Bytes = std::vector<unsigned char>;

std::filesystem::path KeyFolder() {
    return ConfigHome() / "tarvo-backup";
}
std::filesystem::path KeyFile() {
    return KeyFolder() / "secret.key";
}

// Returns false only when the key file does not exist; other open failures throw. The buffer is
// one byte longer than a key so an oversized file is seen: a 33-byte file reads 33 bytes and is
// reported damaged, like a short one.
bool ReadKey(const std::filesystem::path &file, Bytes &key) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw std::runtime_error("cannot read the password key " + file.string());
    }
    key.assign(kKeySize + 1, 0);
    size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        // An interrupted read is retried; end of file or an error ends the loop, and the count
        // decides.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != kKeySize)
        throw std::runtime_error("the password key " + file.string() + " is damaged");
    key.resize(kKeySize);
    return true;
}

// Creates the key once: written to a private temporary file and linked into place, so two processes starting
// together agree on one key and a key that exists is never replaced.
Bytes LoadOrCreateKey() {
    Bytes key;
    const auto file = KeyFile();
    if (ReadKey(file, key))
        return key;
    // The folder is made private before the key file is created in it.
    std::filesystem::create_directories(KeyFolder());
    ::chmod(KeyFolder().c_str(), 0700);
    key.assign(kKeySize, 0);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("cannot create the password key");
    std::string temp = (KeyFolder() / ".secret.key.XXXXXX").string();
    // mkstemp rewrites the XXXXXX in temp in place, which is why temp is a mutable string.
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0)
        throw std::runtime_error("cannot create the password key in " + KeyFolder().string());
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // link fails with EEXIST when another process linked its key first; that key is kept and
    // re-read below, which is why the generated bytes are not returned directly.
    const bool linked = written && (::link(temp.c_str(), file.c_str()) == 0 || errno == EEXIST);
    ::unlink(temp.c_str());
    if (!linked)
        throw std::runtime_error("cannot create the password key " + file.string());
    if (!ReadKey(file, key))
        throw std::runtime_error("cannot read the password key " + file.string());
    return key;
}

std::string Base64Encode(const Bytes &data) {
    // Four characters per three bytes rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes: a 28-byte box gives 41, resized to 40.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Rejects anything but whole groups of four characters from the Base64 alphabet before decoding.
bool Base64Decode(std::string_view text, Bytes &out) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
              c == '='))
            return false;
    // EVP_DecodeBlock counts padding as zero bytes, so padding is subtracted: "QQ==" decodes to 3
    // bytes, padding 2, leaving 1.
    out.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return false;
    size_t padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<size_t>(n) - padding);
    return true;
}

// Deleter so the cipher context is freed on every exit, including throws.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

} // namespace

bool IsProtectedSecret(const std::string &stored) {
    return stored.rfind(kMark, 0) == 0;
}

std::string ProtectSecret(const std::string &plain) {
    const Bytes key = LoadOrCreateKey();
    Bytes box(kNonceSize + plain.size() + kTagSize);
    // A fresh random nonce per call, so the same password protects to a different text each time.
    if (RAND_bytes(box.data(), static_cast<int>(kNonceSize)) != 1)
        throw std::runtime_error("cannot protect the password");
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The && chain stops at the first failing step; a null context fails at once. GCM ciphertext
    // has the plaintext's length, so the tag lands right after it.
    bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), box.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), box.data() + kNonceSize, &len,
                          reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), box.data() + kNonceSize + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            box.data() + kNonceSize + plain.size()) == 1;
    if (!ok)
        throw std::runtime_error("cannot protect the password");
    return std::string(kMark) + Base64Encode(box);
}

std::string UnprotectSecret(const std::string &stored) {
    if (!IsProtectedSecret(stored))
        return stored;
    Bytes box;
    // Nonce and tag alone take 28 bytes, the size that an empty password protects to.
    if (!Base64Decode(std::string_view(stored).substr(kMark.size()), box) || box.size() < kNonceSize + kTagSize)
        throw std::runtime_error("the protected password is damaged");
    // The key is loaded, or created, only after the text passes the format checks.
    const Bytes key = LoadOrCreateKey();
    const size_t textSize = box.size() - kNonceSize - kTagSize;
    std::string plain(textSize, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The expected tag is set before the final call, which is where GCM checks it.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), box.data()) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                                box.data() + kNonceSize, static_cast<int>(textSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  box.data() + kNonceSize + textSize) == 1;
    unsigned char tail[16];
    // A tag mismatch (other user's key or altered text) fails here, and the throw discards the
    // decrypted bytes.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), tail, &len) == 1;
    if (!ok)
        throw std::runtime_error("the protected password cannot be opened with this user's key");
    return plain;
}

std::string DeriveUserKey(const std::string &purpose) {
    const Bytes key = LoadOrCreateKey();
    // The raw key is the HMAC key and the fixed label plus purpose is the message, so each purpose
    // gets a different 32-byte key.
    HmacSha256 mac(std::string(reinterpret_cast<const char *>(key.data()), key.size()));
    mac.Update("tarvo-backup derived key: " + purpose);
    return mac.Final();
}

} // namespace tarvo::platform
