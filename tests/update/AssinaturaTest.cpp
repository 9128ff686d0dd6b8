// The publisher's detached signature, checked with keys made for the test.
#include "ApoioAtualizacao.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "update/AssinaturaArquivo.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::testing;

namespace {

class Assinatura : public ::testing::TestWithParam<const char *> {};

TEST_P(Assinatura, OnlyTheSignedFileWithTheRightKeyPasses) {
    TempDir dir;
    // Two independent keys of the same type, so a signature from one can be checked against the
    // other's public key.
    ChavePublicacao chave(GetParam());
    ChavePublicacao outra(GetParam());
    // 300000 bytes with one different byte at offset 100; the change at 299999 below touches the
    // last byte.
    std::string programa(300000, '\x7f');
    programa[100] = 'E';
    const auto arquivo = dir / "programa";
    WriteFileBytes(arquivo, programa);
    const std::string assinatura = chave.Assinar(programa);
    std::string motivo;
    EXPECT_TRUE(update::VerificarAssinatura(arquivo, assinatura, chave.PublicaPem(), &motivo)) << motivo;

    // Wrong public key; the reason text is compared exactly.
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, assinatura, outra.PublicaPem(), &motivo));
    EXPECT_EQ(motivo, "a assinatura não confere");
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, outra.Assinar(programa), chave.PublicaPem()));
    std::string alterado = programa;
    // Changing only the last byte must fail, which shows the check covers the whole file.
    alterado[299999] = 'x';
    WriteFileBytes(arquivo, alterado);
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, assinatura, chave.PublicaPem()));
    // The original bytes are restored, so the failures that follow come from the signature or key
    // alone.
    WriteFileBytes(arquivo, programa);
    // A signature missing its first byte and an empty signature are both rejected.
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, assinatura.substr(1), chave.PublicaPem()));
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, "", chave.PublicaPem()));

    // An empty key and a PEM whose body is not a key each fail with their own reason.
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, assinatura, "", &motivo));
    EXPECT_EQ(motivo, "nenhuma chave pública de publicação configurada");
    EXPECT_FALSE(update::VerificarAssinatura(arquivo, assinatura, "-----BEGIN PUBLIC KEY-----\nAAAA\n", &motivo));
    EXPECT_EQ(motivo, "a chave pública de publicação não pôde ser lida");
    // A file that does not exist fails too.
    EXPECT_FALSE(update::VerificarAssinatura(dir / "nao-existe", assinatura, chave.PublicaPem()));
}

// The name generator gives test names such as
// Chaves/Assinatura.OnlyTheSignedFileWithTheRightKeyPasses/RSA.
INSTANTIATE_TEST_SUITE_P(Chaves, Assinatura, ::testing::Values("ED25519", "RSA", "EC"),
                         [](const auto &info) { return std::string(info.param); });

// The publisher signs with the openssl tool; what it writes is what the program checks.
TEST(Assinatura, SignaturesOfTheOpensslToolVerify) {
    TempDir dir;
    const auto arquivo = dir / "TarvoBackup";
    WriteFileBytes(arquivo, std::string(100000, 'p'));
    struct Caso {
        std::vector<std::string> gerar, assinar;
    };
    const std::string priv = (dir / "priv.pem").string(), pub = (dir / "pub.pem").string();
    const std::string sig = (dir / "TarvoBackup.sig").string(), alvo = arquivo.string();
    const Caso casos[] = {
        {{"openssl", "genpkey", "-algorithm", "ED25519", "-out", priv},
         {"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", priv, "-in", alvo, "-out", sig}},
        {{"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", priv},
         {"openssl", "dgst", "-sha256", "-sign", priv, "-out", sig, alvo}},
        {{"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", priv},
         {"openssl", "dgst", "-sha256", "-sign", priv, "-out", sig, alvo}},
    };
    // Every case overwrites the same key, public key and signature files, so the cases run one
    // after another. Ed25519 signs the raw file with pkeyutl -rawin; RSA and EC sign a SHA-256
    // digest with dgst, the same digest Assinar uses.
    for (const auto &caso : casos) {
        ASSERT_EQ(tarvo::testing::RunProgram(caso.gerar).exitCode, 0);
        ASSERT_EQ(tarvo::testing::RunProgram({"openssl", "pkey", "-in", priv, "-pubout", "-out", pub}).exitCode, 0);
        ASSERT_EQ(tarvo::testing::RunProgram(caso.assinar).exitCode, 0);
        std::string motivo;
        // caso.gerar[3] is the algorithm name, which labels a failure.
        EXPECT_TRUE(update::VerificarAssinatura(arquivo, tarvo::testing::ReadFileBytes(sig),
                                                tarvo::testing::ReadFileBytes(pub), &motivo))
            << caso.gerar[3] << ": " << motivo;
    }
}

} // namespace
