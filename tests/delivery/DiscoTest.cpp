// The disc copy with a real libburn write to file-backed drives ("stdio:" addresses), the image read back
// with xorriso; the drive list and selection lines, the write-done lines, the no-drive cases.
#include "ApoioEntregas.h"

#include "delivery/GravadorDisco.h"
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <random>

using namespace tarvo;
using namespace tarvo::delivery;
using namespace tarvo::testing;

namespace {

// The name has spaces and accented letters, so finding it in the image's root checks that the
// Joliet tree keeps them.
const std::string kNome = "20240315143005_Backup Posto São José.zip";

// Bytes come from a fixed seed: the same content on every run, with any byte value possible, so a
// byte changed in the round trip shows as a mismatch.
std::string Aleatorio(size_t n, unsigned semente) {
    std::mt19937 g(semente);
    std::string s(n, '\0');
    for (auto &c : s)
        c = static_cast<char>(g());
    return s;
}

bool Contem(const std::vector<std::string> &linhas, const std::string &linha) {
    return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

// Each test gets a fresh folder with a 700000-byte archive under the accented name, plus the path
// where the file-backed drive writes its image; only the image's folder is made here, not the
// image.
class DiscoTest : public ::testing::Test {
protected:
    void SetUp() override {
        conteudo = Aleatorio(700000, 3);
        arquivo = (pasta / kNome).string();
        tarvo::testing::WriteFileBytes(arquivo, conteudo);
        imagem = pasta / "discos" / "copia.iso";
        std::filesystem::create_directories(imagem.parent_path());
    }

    // The names in the image's root (Joliet tree) and the bytes of one of them, as xorriso reads them back.
    std::string ExtrairDaImagem(const std::filesystem::path &iso, const std::string &nome, std::string *raiz) {
        // The extraction target is emptied first, so bytes left from an earlier extraction never
        // pass as this one's.
        const auto destino = pasta / "extraido";
        std::filesystem::remove_all(destino);
        // The listing of the root comes back through raiz, where the tests look for names and
        // which they print on failure.
        const auto lista = RunProgram({"xorriso", "-abort_on", "FATAL", "-indev", iso.string(), "-lsd", "/*"}, {},
                                      std::chrono::seconds(60));
        *raiz = lista.out;
        const auto r = RunProgram(
            {"osirrox", "-abort_on", "FATAL", "-indev", iso.string(), "-extract", "/" + nome, destino.string()}, {},
            std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // osirrox writes the single file at the destination path itself, so reading that path
        // gives its bytes; a failed extraction gives an empty string.
        return LerArquivo(destino);
    }

    TempDir pasta;
    std::string conteudo, arquivo;
    std::filesystem::path imagem;
    LogTeste log;
};

TEST_F(DiscoTest, GravaOArquivoNaRaizComNomeJolietEOsMesmosBytes) {
    GravadorDisco gravador(log.log, {}, {"stdio:" + imagem.string()}, false);
    gravador.ListarGravadores();
    // Only the given address is listed, so there is exactly one drive.
    ASSERT_EQ(gravador.Unidades().size(), 1u);
    gravador.GravarCopiaDisco(arquivo);
    gravador.AguardarGravacao();

    const auto m = log.Mensagens();
    // The log starts with the drive list and then the selection of its first entry.
    EXPECT_EQ(m[0], "stdio:" + imagem.string()) << "the device list, one entry per line";
    EXPECT_EQ(m[1], ">>> SELECTING stdio:" + imagem.string());
    EXPECT_TRUE(Contem(m, "Gravando arquivo: " + arquivo));
    EXPECT_EQ(m.back(), ">> Gravação de CD/DVD finalizada.") << log.log.Texto();

    std::string raiz;
    // The comparison sits inside EXPECT_TRUE so that a mismatch prints only the root listing, not
    // 700000 bytes.
    EXPECT_TRUE(ExtrairDaImagem(imagem, kNome, &raiz) == conteudo) << raiz;
    EXPECT_NE(raiz.find(kNome), std::string::npos) << raiz;

    // The next copy erases the disc first: the image then holds only the newer archive.
    const std::string outro = (pasta / "20240316143005_Backup.zip").string();
    // Another seed and size, so the second archive's bytes cannot match the first one's.
    tarvo::testing::WriteFileBytes(outro, Aleatorio(90000, 4));
    gravador.GravarCopiaDisco(outro);
    gravador.AguardarGravacao();
    EXPECT_EQ(log.Mensagens().back(), ">> Gravação de CD/DVD finalizada.") << log.log.Texto();
    EXPECT_TRUE(ExtrairDaImagem(imagem, "20240316143005_Backup.zip", &raiz) == LerArquivo(outro));
    // The first archive's name is gone from the root, which shows that the disc was erased before
    // this write.
    EXPECT_EQ(raiz.find(kNome), std::string::npos) << raiz;
}

// A 24 MiB archive (24 << 20 = 25165824 bytes) keeps the first write busy long enough to ask for a
// second one while it runs.
TEST_F(DiscoTest, CopiaPedidaDuranteAGravacaoEsperaAAnterior) {
    GravadorDisco gravador(log.log, {}, {"stdio:" + imagem.string()}, false);
    gravador.ListarGravadores();
    const std::string grande = (pasta / "20240315150000_grande.zip").string();
    tarvo::testing::WriteFileBytes(grande, Aleatorio(24 << 20, 5));
    gravador.GravarCopiaDisco(grande);
    EXPECT_TRUE(gravador.Gravando()) << "writing goes on in the background";
    gravador.GravarCopiaDisco(arquivo);
    gravador.AguardarGravacao();

    // Only the test's own lines are kept; other lines logged between them are ignored.
    std::vector<std::string> nossas;
    for (const auto &l : log.Mensagens())
        if (l.rfind("Gravando arquivo: ", 0) == 0 || l.rfind(">> ", 0) == 0)
            nossas.push_back(l);
    const std::vector<std::string> esperado = {"Gravando arquivo: " + grande, ">> Gravação de CD/DVD finalizada.",
                                               "Gravando arquivo: " + arquivo, ">> Gravação de CD/DVD finalizada."};
    EXPECT_EQ(nossas, esperado) << log.log.Texto();
    std::string raiz;
    // The image ends with the later archive's content, so the second write came after the first
    // and did not mix with it.
    EXPECT_TRUE(ExtrairDaImagem(imagem, kNome, &raiz) == conteudo);
}

// Each case gets its own log and drive, so the last line belongs to that case. The failure must
// not throw, and it must end in an error line with text after the prefix.
TEST_F(DiscoTest, FalhasDeGravacaoViramLinhaDeErro) {
    struct Caso {
        const char *nome;
        std::string endereco;
        std::string arquivo;
    };
    const Caso casos[] = {
        {"a write that fails (device full)", "stdio:/dev/full", arquivo},
        {"a drive that cannot be opened", "stdio:" + (pasta / "nao" / "existe" / "x.iso").string(), arquivo},
        {"an archive that is gone", "stdio:" + imagem.string(), (pasta / "sumiu.zip").string()},
    };
    for (const Caso &caso : casos) {
        LogTeste log;
        GravadorDisco gravador(log.log, {}, {caso.endereco}, false);
        gravador.ListarGravadores();
        EXPECT_NO_THROW(gravador.GravarCopiaDisco(caso.arquivo)) << caso.nome;
        gravador.AguardarGravacao();
        const auto m = log.Mensagens();
        EXPECT_TRUE(Contem(m, "Gravando arquivo: " + caso.arquivo)) << caso.nome << log.log.Texto();
        EXPECT_EQ(m.back().rfind(">> Erro na gravação: ", 0), 0u) << caso.nome << "\n" << log.log.Texto();
        EXPECT_GT(m.back().size(), std::string(">> Erro na gravação: ").size()) << caso.nome;
    }
}

TEST_F(DiscoTest, ListaDeGravadoresESelecao) {
    const std::string a = "stdio:" + imagem.string();
    const std::string b = "stdio:" + (pasta / "discos" / "segunda.iso").string();
    {
        // The drives libburn finds come first (none on a machine without a burner), then the file-backed ones.
        GravadorDisco gravador(log.log, {}, {a, b});
        gravador.ListarGravadores();
        ASSERT_GE(gravador.Unidades().size(), 2u);
        EXPECT_EQ(gravador.Unidades()[gravador.Unidades().size() - 2], a);
        EXPECT_EQ(gravador.Unidades().back(), b);
        EXPECT_EQ(gravador.UnidadeAtual(), gravador.Unidades().front()) << "the first entry is selected";

        // Selecting logs the same line as the automatic first selection, and the next write goes
        // only to that drive's image.
        gravador.SelecionarGravador(b);
        EXPECT_EQ(log.Mensagens().back(), ">>> SELECTING " + b);
        gravador.GravarCopiaDisco(arquivo);
        gravador.AguardarGravacao();
        EXPECT_TRUE(std::filesystem::exists(pasta / "discos" / "segunda.iso")) << log.log.Texto();
        // The first drive's image was never created, so the write went to b alone.
        EXPECT_FALSE(std::filesystem::exists(imagem));
    }
    {
        // No drive at all: the empty list is logged as an empty line, nothing is selected, and a copy fails
        // with the burner's own words.
        LogTeste vazio;
        GravadorDisco gravador(vazio.log, {}, {}, false);
        gravador.ListarGravadores();
        EXPECT_TRUE(gravador.Unidades().empty());
        // The empty list is still written as one line, and that line appears in the raw text as
        // exactly these three bytes, with no time stamp.
        EXPECT_EQ(vazio.log.Texto(), "\r\r\n");
        gravador.GravarCopiaDisco(arquivo);
        gravador.AguardarGravacao();
        const auto m = vazio.Mensagens();
        // The line naming the archive and the error are the last two lines.
        EXPECT_EQ(m[m.size() - 2], "Gravando arquivo: " + arquivo);
        EXPECT_EQ(m.back(), ">> Erro na gravação: nenhum gravador de CD/DVD selecionado");
    }
}

// A device layer that cannot start.
class GravadorSemBiblioteca : public GravadorDisco {
public:
    using GravadorDisco::GravadorDisco;

protected:
    // Overriding only this hook makes the device layer report that it cannot start, whatever the
    // machine has.
    bool IniciarBiblioteca() override { return false; }
};

TEST_F(DiscoTest, CamadaIndisponivelAvisaENaoListaNada) {
    GravadorSemBiblioteca gravador(log.log, {}, {"stdio:" + imagem.string()}, false);
    gravador.ListarGravadores();
    EXPECT_TRUE(gravador.Unidades().empty());
    // Only the warning is logged: there is no drive list and no selection line.
    EXPECT_EQ(log.Mensagens(), std::vector<std::string>{">>> Não será possível gravar em CD/DVD."});
    gravador.GravarCopiaDisco(arquivo);
    gravador.AguardarGravacao();
    EXPECT_EQ(log.Mensagens().back().rfind(">> Erro na gravação: ", 0), 0u);
    // Nothing is written, even though a file-backed address was given.
    EXPECT_FALSE(std::filesystem::exists(imagem));
}

} // namespace
