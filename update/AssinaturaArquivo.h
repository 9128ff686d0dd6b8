#pragma once
// The publisher's detached signature of a downloaded program, checked with OpenSSL against the publisher's
// public key (PEM). Ed25519 and Ed448 keys sign the file itself; RSA and EC keys sign its SHA-256 digest
// (what `openssl dgst -sha256 -sign` produces, PKCS #1 v1.5 padding for RSA).
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo::update {

// True only when `assinatura` (raw bytes) verifies `arquivo` with `chavePublicaPem`. `motivo` (optional)
// receives why not: no key, an unreadable key or file, or a signature that does not match.
bool VerificarAssinatura(const std::filesystem::path &arquivo, std::string_view assinatura,
                         std::string_view chavePublicaPem, std::string *motivo = nullptr);

} // namespace tarvo::update
