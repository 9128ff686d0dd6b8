// The names of the off-site copies and the remote retention's choice, without a server: which keys are a job's
// copies (and never another job's or another prefix's), and which of them go.
#include "ApoioEntregas.h"
#include "delivery/ConfiguracaoDestino.h"
#include "delivery/EnvioDestinos.h"
#include "platform/SecretBox.h"
#include "store/JobStore.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace {

using namespace tarvo::delivery;

// Slashes at either end of the prefix are dropped, and exactly one slash joins it to the name. So
// "/posto/7/" gives "posto/7/a.zip", and a prefix of only "/" adds nothing.
TEST(ChaveObjetoS3, PrefixoEBarras) {
    EXPECT_EQ(ChaveObjeto("", "20240315143005_dados.zip"), "20240315143005_dados.zip"); // no leading slash
    EXPECT_EQ(ChaveObjeto("posto", "20240315143005_dados.zip"), "posto/20240315143005_dados.zip");
    EXPECT_EQ(ChaveObjeto("/posto/7/", "a.zip"), "posto/7/a.zip");
    EXPECT_EQ(ChaveObjeto("/", "a.zip"), "a.zip");
}

// A key is the job's only when it is the prefix, one slash, exactly 14 digits, an underscore and
// the job's file name in the same case, with nothing before or after; each false case breaks one
// of these parts.
TEST(RetencaoS3, SoAsCopiasDoTrabalhoEAsMaisAntigasAlemDoLimite) {
    struct Caso {
        const char *chave;
        bool doTrabalho;
    };
    const Caso casos[] = {
        {"posto/20240101000000_dados.zip", true},
        {"posto/20240102000000_dados.zip", true},
        {"posto/20240103000000_dados.zip", true},
        {"posto/20240104000000_dados.zip", true},
        {"posto/20240101000000_copia_dados.zip", false}, // another job whose name ends the same
        {"posto/2024010100000_dados.zip", false},        // 13 digits
        {"posto/2024010100000x_dados.zip", false},
        {"posto/20240101000000-dados.zip", false},
        {"posto/20240101000000_dados.zip.old", false},
        {"posto/20240101000000_DADOS.zip", false}, // keys are case-sensitive
        {"posto/sub/20240101000000_dados.zip", false},
        {"postos/20240101000000_dados.zip", false},
        {"20240101000000_dados.zip", false}, // another prefix (none)
        {"outro/posto/20240101000000_dados.zip", false},
    };
    std::vector<std::string> chaves;
    for (const Caso &c : casos) {
        EXPECT_EQ(ObjetoDoTrabalho(c.chave, "posto", "dados.zip"), c.doTrabalho) << c.chave;
        chaves.push_back(c.chave);
    }
    // With an empty prefix only keys at the root match, so a key under any folder is not the
    // job's.
    EXPECT_TRUE(ObjetoDoTrabalho("20240101000000_dados.zip", "", "dados.zip"));
    EXPECT_FALSE(ObjetoDoTrabalho("posto/20240101000000_dados.zip", "", "dados.zip"));

    // Listed in any order; the oldest by time stamp go.
    std::reverse(chaves.begin(), chaves.end());
    // Of the job's four copies, keeping 2 drops the two with the smallest stamps. The trailing
    // slash of "posto/" is taken like "posto", and none of the ten keys of other jobs or prefixes
    // is ever returned.
    EXPECT_EQ(ObjetosAExcluir(chaves, "posto/", "dados.zip", 2),
              (std::vector<std::string>{"posto/20240101000000_dados.zip", "posto/20240102000000_dados.zip"}));
    // Keeping as many copies as exist, or far more, removes nothing.
    EXPECT_TRUE(ObjetosAExcluir(chaves, "posto", "dados.zip", 4).empty());
    EXPECT_TRUE(ObjetosAExcluir(chaves, "posto", "dados.zip", 1000000000).empty());
    // 0 or less still keeps the copy just uploaded (the newest).
    for (int32_t manter : {0, -5})
        EXPECT_EQ(ObjetosAExcluir(chaves, "posto", "dados.zip", manter).size(), 3u) << manter;
}

TEST(EnvioDestinosS3, TamanhoETempoDoDesfecho) {
    // 2,808,832 bytes / 1024 = 2743 kBytes exactly, and 1.46 s is shown with one decimal and a
    // decimal comma, as 1,5.
    EXPECT_EQ(TextoTamanhoETempo(2'808'832, 1.46), "2743 kBytes em 1,5 s");
    EXPECT_EQ(TextoTamanhoETempo(0, 0), "0 kBytes em 0,0 s");
}

// The secret is sealed while XDG_CONFIG_HOME points at another folder, so it cannot be opened
// under this user's folder. The destination is still read, marked unreadable and given an empty
// secret, and the send returns that destination's own failure text.
TEST(EnvioDestinosS3, ChaveSecretaDeOutroUsuarioFalhaSoAqueleDestino) {
    tarvo::testing::TempDir outro, meu, pasta;
    std::string protegida;
    {
        tarvo::testing::ScopedEnv xdg("XDG_CONFIG_HOME", outro.path().string());
        // The inner scope restores the variable before the job store and the reading below run.
        protegida = tarvo::platform::ProtectSecret("segredo do outro");
    }
    tarvo::testing::ScopedEnv xdg("XDG_CONFIG_HOME", meu.path().string());
    tarvo::store::JobStore dados(pasta.path());
    dados.AbrirArquivosDados(true);
    auto &t = dados.Destinos();
    t.Insert();
    t.SetInteger("IDDestino", 1);
    t.SetString("Endpoint", "http://127.0.0.1:1");
    t.SetString("Bucket", "copias");
    t.SetString("ChaveSecreta", protegida);
    t.SetBoolean("Ativo", true);
    t.Post();
    const auto destinos = LerDestinos(t);
    ASSERT_EQ(destinos.size(), 1u);
    EXPECT_TRUE(destinos[0].chaveSecretaIlegivel);
    EXPECT_EQ(destinos[0].chaveSecreta, "");

    tarvo::testing::LogTeste log;
    tarvo::testing::FakeBarraProgresso janela;
    EnvioDestinos envio(log.log, janela, [] {});
    const std::string arquivo = (pasta / "20240315143005_dados.zip").string();
    // A one-byte file stands in for the archive to be sent.
    tarvo::testing::WriteFileBytes(arquivo, "x");
    EXPECT_EQ(envio.EnviarArquivoDestinos(destinos, arquivo, "dados.zip", 12),
              "Falha no envio ao destino S3 http://127.0.0.1:1 (bucket \"copias\"): a chave secreta do destino foi "
              "protegida por outro usuário e não pode ser lida");
    // After the failure, the log's last line says that the local archive was kept and gives its
    // full path.
    EXPECT_EQ(log.Mensagens().back(), "O arquivo local foi mantido: " + arquivo);
}

} // namespace
