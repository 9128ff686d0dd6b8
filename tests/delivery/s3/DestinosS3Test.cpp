// Off-site copies against the real gateway: an archive uploaded and read back byte for byte by curl, a multipart
// upload, an incomplete multipart upload aborted, "Testar conexão", remote retention over three runs of the real
// program, and the failures (a wrong secret, a missing bucket, the gateway stopped during an upload) logged with the
// server's words, the run failed and the local archive kept; the copies as backup points (one per run, read by
// ranged GETs, their directories cached until the object changes). The case that stops the gateway comes last.
#include "../ApoioEntregas.h"
#include "GatewayS3.h"

#include "delivery/ClienteS3.h"
#include "delivery/EnvioDestinos.h"
#include "delivery/FluxoObjetoS3.h"
#include "platform/CodePage.h"
#include "restore/CacheCatalogo.h"
#include "restore/Catalogo.h"
#include "run/RegistroExecucoes.h"
#include "session/ApoioSessao.h"
#include "session/CopiasS3.h"
#include "store/JobStore.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "zip/EntryReader.h"
#include "zip/ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

// Same seed, same bytes, so a test can build the expected content again and compare.
std::string BytesAleatorios(size_t tamanho, unsigned semente) {
    std::mt19937_64 gerador(semente);
    std::string bytes(tamanho, '\0');
    for (size_t i = 0; i < tamanho; i += 8) {
        const uint64_t v = gerador();
        // Each draw fills 8 bytes, and the last draw is cut to what is left. For 10 bytes, two
        // draws run and the second copies only 2 bytes.
        std::memcpy(&bytes[i], &v, std::min<size_t>(8, tamanho - i));
    }
    return bytes;
}

// Matches a fragment anywhere in any line, not whole lines.
bool TemLinha(const std::vector<std::string> &linhas, const std::string &trecho) {
    return std::any_of(linhas.begin(), linhas.end(),
                       [&](const std::string &l) { return l.find(trecho) != std::string::npos; });
}

// Puts the log lines into one text for assertion failure messages.
std::string Juntas(const std::vector<std::string> &linhas) {
    std::string texto;
    for (const auto &l : linhas)
        texto += l + "\n";
    return texto;
}

// The window stand-in whose progress bar can act in the middle of an upload.
class JanelaComGatilho : public tarvo::testing::FakeBarraProgresso {
public:
    // Called after the base records each percentage, so it sees the bar already updated.
    std::function<void(int)> aoProgredir;
    void DefinirProgresso(int percentual) override {
        FakeBarraProgresso::DefinirProgresso(percentual);
        if (aoProgredir)
            aoProgredir(percentual);
    }
};

// envio takes log.log and janela by reference, so they are declared before it and are built first.
struct EnvioTeste {
    tarvo::testing::LogTeste log;
    JanelaComGatilho janela;
    delivery::EnvioDestinos envio{log.log, janela, [] {}};
    TempDir pasta;
};

// Covers one upload read back through curl, an inactive target that is skipped, and "Testar
// conexão" with a good target, a wrong secret and a missing bucket.
TEST(DestinosS3, ArquivoEnviadoLidoDeVoltaETesteDeConexao) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("copias");
    EnvioTeste t;
    // 3'000'000 / 1024 = 2929.69, which the log lines below show as 2929 kBytes.
    const std::string bytes = BytesAleatorios(3'000'000, 1);
    const fs::path arquivo = t.pasta / "20240315143005_dados.zip";
    tarvo::testing::WriteFileBytes(arquivo, bytes);

    // Port 1 would fail if tried, so a log line naming "nenhum" would mean the inactive target was
    // used.
    delivery::ConfiguracaoDestino inativo = gw.Destino("nenhum");
    inativo.endpoint = "http://127.0.0.1:1";
    inativo.ativo = false;
    // The prefix has slashes at both ends, and the key below starts with "loja 7" with no leading
    // slash.
    const std::string falha = t.envio.EnviarArquivoDestinos({inativo, gw.Destino("copias", "/loja 7/diário/")},
                                                            arquivo.string(), "dados.zip", 12);
    const auto linhas = t.log.Mensagens();
    EXPECT_EQ(falha, "") << Juntas(linhas);
    const std::string chave = "loja 7/diário/20240315143005_dados.zip";
    EXPECT_TRUE(TemLinha(linhas, "Enviando para o destino S3 " + gw.Endpoint() + " (bucket \"copias\"): " + chave));
    EXPECT_TRUE(TemLinha(linhas, "100% Transferidos... 2929 de 2929 kBytes")) << Juntas(linhas);
    EXPECT_TRUE(TemLinha(linhas, "Arquivo enviado ao destino S3: " + chave + " (2929 kBytes em ")) << Juntas(linhas);
    EXPECT_FALSE(TemLinha(linhas, "nenhum")); // the inactive target is left alone

    const fs::path lido = t.pasta / "lido";
    // curl gets the key percent-encoded: the space as %20 and "á" as its UTF-8 bytes C3 A1.
    ASSERT_TRUE(gw.Baixar("copias", "loja%207/di%C3%A1rio/20240315143005_dados.zip", lido));
    EXPECT_TRUE(LerArquivo(lido) == bytes);

    // The prefix is given without its trailing slash, and the expected text shows it as "loja
    // 7/diário/".
    const auto ok = delivery::TestarConexaoS3(gw.Destino("copias", "loja 7/diário"));
    EXPECT_TRUE(ok.ok) << ok.texto;
    EXPECT_EQ(ok.texto, "Conexão bem-sucedida com " + gw.Endpoint() +
                            " (bucket \"copias\"): 1 objeto com o prefixo \"loja 7/diário/\", 2929 kBytes.");
    // Only the secret differs from the good target, so the 403 comes from the signature check.
    delivery::ConfiguracaoDestino errado = gw.Destino("copias");
    errado.chaveSecreta = "outro segredo";
    const auto recusado = delivery::TestarConexaoS3(errado);
    EXPECT_FALSE(recusado.ok);
    EXPECT_NE(recusado.texto.find("403 SignatureDoesNotMatch"), std::string::npos) << recusado.texto;
    const auto semBucket = delivery::TestarConexaoS3(gw.Destino("nao-existe"));
    EXPECT_FALSE(semBucket.ok);
    EXPECT_NE(semBucket.texto.find("404 NoSuchBucket"), std::string::npos) << semBucket.texto;
}

// With threshold and part size at 8 MiB (8'388'608), 40'000'000 bytes make 4 full parts plus
// 6'445'568 bytes: five parts.
TEST(DestinosS3, EnvioEmPartesDe8MiBLidoDeVolta) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("partes");
    EnvioTeste t;
    delivery::OpcoesS3 opcoes;
    opcoes.limiarMultipart = opcoes.tamanhoParte = int64_t{8} << 20;
    t.envio.DefinirOpcoes(opcoes);
    const std::string bytes = BytesAleatorios(40'000'000, 2);
    const fs::path arquivo = t.pasta / "20240315143005_grande.zip";
    tarvo::testing::WriteFileBytes(arquivo, bytes);

    EXPECT_EQ(t.envio.EnviarArquivoDestinos({gw.Destino("partes", "p")}, arquivo.string(), "grande.zip", 12), "")
        << Juntas(t.log.Mensagens());
    const fs::path lido = t.pasta / "lido";
    ASSERT_TRUE(gw.Baixar("partes", "p/20240315143005_grande.zip", lido));
    EXPECT_TRUE(LerArquivo(lido) == bytes);
    std::string listagem;
    gw.Curl({gw.Endpoint() + "/partes?list-type=2"}, &listagem);
    // An S3 multipart object's ETag ends in "-" and the part count, so "-5" shows five parts.
    EXPECT_NE(listagem.find("-5&quot;</ETag>"), std::string::npos) << listagem; // five parts, not one PUT
    // An empty result means no multipart upload was left open in the bucket.
    EXPECT_EQ(gw.EnviosEmPartesAbertos("partes"), "");
    // A progress line per whole percent at most, never the same percentage twice.
    EXPECT_LE(t.janela.percentuais.size(), 101u);
}

// A multipart upload that fails partway must be aborted on the server, leave no object, and keep
// the local file.
TEST(DestinosS3, EnvioEmPartesInterrompidoEDescartadoNoServidor) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("abortado");
    EnvioTeste t;
    delivery::OpcoesS3 opcoes;
    opcoes.limiarMultipart = opcoes.tamanhoParte = int64_t{8} << 20;
    // The initial wait is shortened so the failure is reached quickly.
    opcoes.esperaInicial = std::chrono::milliseconds(50);
    t.envio.DefinirOpcoes(opcoes);
    const fs::path arquivo = t.pasta / "20240315143005_dados.zip";
    tarvo::testing::WriteFileBytes(arquivo, BytesAleatorios(40'000'000, 3));
    // While the second part goes up the file shrinks (another program truncates it): that part cannot be read.
    t.janela.aoProgredir = [&](int percentual) {
        // The first 8 MiB part is 20.97% of 40'000'000, so from 21% the second part (bytes
        // 8'388'608 to 16'777'216) is going up. Cutting the file to 12'000'000 leaves that part
        // short, and the size check makes the cut happen once.
        if (percentual >= 21 && fs::file_size(arquivo) > 12'000'000)
            fs::resize_file(arquivo, 12'000'000);
    };

    const std::string falha =
        t.envio.EnviarArquivoDestinos({gw.Destino("abortado")}, arquivo.string(), "dados.zip", 12);
    const auto linhas = t.log.Mensagens();
    EXPECT_EQ(falha.rfind("Falha no envio ao destino S3 " + gw.Endpoint() + " (bucket \"abortado\"): ", 0), 0u)
        << falha;
    EXPECT_TRUE(TemLinha(linhas, "O arquivo local foi mantido: " + arquivo.string()));
    EXPECT_TRUE(fs::exists(arquivo));
    // Expects no open multipart upload, meaning the failed one was aborted.
    EXPECT_EQ(gw.EnviosEmPartesAbertos("abortado"), "") << "the incomplete upload stays open on the server";
    EXPECT_TRUE(gw.Chaves("abortado").empty());
}

// The relay serves HTTPS with a test certificate in front of the gateway. The upload must fail
// unless TARVO_CA_FILE names that certificate.
TEST(DestinosS3, HttpsSoComCertificadoVerificado) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("seguro");
    tarvo::testing::CertificadoTeste certificado;
    ASSERT_TRUE(certificado.ok);
    TempDir pastaRelay;
    tarvo::testing::ServidorPeer https("tls_relay.py",
                                       {"--cert", certificado.cert.string(), "--key", certificado.key.string(),
                                        "--target", std::to_string(gw.Porta())},
                                       pastaRelay.path());
    ASSERT_TRUE(https.Pronto()) << https.Saida();
    delivery::ConfiguracaoDestino destino = gw.Destino("seguro");
    destino.endpoint = "https://127.0.0.1:" + std::to_string(https.Porta());
    const std::string bytes = BytesAleatorios(1'000'000, 6);

    for (const bool confiavel : {false, true}) {
        SCOPED_TRACE(confiavel ? "test CA trusted" : "no CA");
        // In the first pass no CA file is given, so the test certificate is not trusted.
        tarvo::testing::ScopedEnv ca("TARVO_CA_FILE",
                                     confiavel ? std::optional<std::string>(certificado.cert.string()) : std::nullopt);
        EnvioTeste t;
        const fs::path arquivo = t.pasta / "20240315143005_dados.zip";
        tarvo::testing::WriteFileBytes(arquivo, bytes);
        const std::string falha = t.envio.EnviarArquivoDestinos({destino}, arquivo.string(), "dados.zip", 12);
        const auto linhas = t.log.Mensagens();
        if (!confiavel) {
            EXPECT_NE(falha.find("certificate"), std::string::npos) << falha;
            // The absence of any "Nova tentativa" line shows a certificate refusal is not retried.
            EXPECT_FALSE(TemLinha(linhas, "Nova tentativa")) << Juntas(linhas); // a refused certificate is final
            EXPECT_TRUE(gw.Chaves("seguro").empty());
        } else {
            EXPECT_EQ(falha, "") << Juntas(linhas);
            ASSERT_TRUE(gw.Baixar("seguro", "20240315143005_dados.zip", t.pasta / "lido"));
            EXPECT_TRUE(LerArquivo(t.pasta / "lido") == bytes);
        }
    }
}

#ifdef TARVO_EXE
// The real program, with a job and one target written into its data files.
struct ProgramaComDestino {
    // chave is declared before xdg, so the key folder exists before XDG_CONFIG_HOME points at it.
    TempDir chave;
    tarvo::testing::ScopedEnv xdg{"XDG_CONFIG_HOME", chave.path().string()};
    TempDir pasta;
    int32_t id = 0;

    // `segundaEntrada`: the job has a second file entry, "dados/gaveta.txt".
    ProgramaComDestino(const delivery::ConfiguracaoDestino &d, int32_t fileMaxCount, bool segundaEntrada = false) {
        fs::copy_file(TARVO_EXE, pasta / "TarvoBackup");
        fs::create_directories(pasta / "dados");
        fs::create_directories(pasta / "saida");
        // 200'000 and 90'000 bytes: the sizes, and their sum 290000, that the `--backups` listings
        // below expect.
        tarvo::testing::WriteFileBytes(pasta / "dados" / "caixa.txt", BytesAleatorios(200'000, 4));
        tarvo::testing::WriteFileBytes(pasta / "dados" / "gaveta.txt", BytesAleatorios(90'000, 5));
        store::JobStore dados(pasta.path());
        dados.AbrirArquivosDados(true);
        auto &t = dados.Trabalhos();
        t.Insert();
        t.SetString("Descricao", "Posto São José");
        t.SetString("ArquivoSaida", (pasta / "saida" / "dados.zip").string());
        // FileMaxCount is the retention count the tests below trace (2 keeps two copies).
        t.SetInteger("FileMaxCount", fileMaxCount);
        t.Post();
        id = t.AsInteger("IDTrabalho");
        dados.AdicionarEntrada((pasta / "dados" / "caixa.txt").string(), false, false, false);
        if (segundaEntrada)
            dados.AdicionarEntrada((pasta / "dados" / "gaveta.txt").string(), false, false, false);
        // The single S3 target row, with id 1, built from the given configuration.
        auto &alvo = dados.Destinos();
        alvo.Insert();
        alvo.SetInteger("IDDestino", 1);
        alvo.SetString("Tipo", "S3");
        alvo.SetString("Endpoint", d.endpoint);
        alvo.SetString("Bucket", d.bucket);
        alvo.SetString("Prefixo", d.prefixo);
        alvo.SetString("ChaveAcesso", d.chaveAcesso);
        alvo.SetString("ChaveSecreta", d.chaveSecreta);
        alvo.SetBoolean("Ativo", true);
        alvo.Post();
        // Called with false after the rows are posted, as GravarDados does.
        dados.AbrirArquivosDados(false);
    }
    // Runs the job by id with the test folder as working directory. Unlike
    // ProgramaComTrabalho::Executar, no extra environment variables are passed.
    tarvo::testing::ProgramResult Executar() const {
        return tarvo::testing::RunProgram({(pasta / "TarvoBackup").string(), "--executar", std::to_string(id)},
                                          pasta.path(), std::chrono::seconds(180));
    }
    // The log file of the last run (the program writes it in Windows-1252).
    std::string Log() const {
        // Converted to UTF-8 so searches for text like "Cópia" match.
        return platform::ToUtf8(LerArquivo(pasta / "TarvoBackup.log"), platform::CodePage::Windows1252);
    }
    // Archive names begin with the run's time stamp, so after sorting back() is the newest.
    std::vector<fs::path> Arquivos() const {
        std::vector<fs::path> lista;
        for (const auto &e : fs::directory_iterator(pasta / "saida"))
            lista.push_back(e.path());
        std::sort(lista.begin(), lista.end());
        return lista;
    }
};

// Sleeps to just past the next whole second. From 12:00:00.300 it wakes at 12:00:01.050, so the
// next archive's stamp differs.
void EsperarProximoSegundo() {
    const auto agora = std::chrono::system_clock::now();
    const auto segundo = std::chrono::ceil<std::chrono::seconds>(agora);
    std::this_thread::sleep_until(segundo + std::chrono::milliseconds(50));
}

// Retention over three runs must delete only this job's own copies, oldest first, and leave every
// near-miss key alone.
TEST(ExecutarComDestinoS3, TresExecucoesMantemDuasCopiasSemTocarNasDeOutros) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("retencao");
    // Objects that are not this job's copies: another job whose name ends the same, another prefix, near misses.
    const std::vector<std::string> alheios{"posto/20200101000000_copia_dados.zip", "outro/20200101000000_dados.zip",
                                           "posto/20200101000000_dados.zip.old",   "posto/antigo_dados.zip",
                                           "posto/sub/20200101000000_dados.zip",   "20200101000000_dados.zip"};
    TempDir vazio;
    tarvo::testing::WriteFileBytes(vazio / "x", "x");
    // The six near misses plus one real copy of this job from 2019.
    for (const std::string &chave : {alheios[0], alheios[1], alheios[2], alheios[3], alheios[4], alheios[5],
                                     std::string("posto/20190101000000_dados.zip")})
        ASSERT_EQ(gw.Curl({"-T", (vazio / "x").string(), gw.Endpoint() + "/retencao/" + chave}), 200) << chave;

    // Keeping 2: run 1 sees 2019 plus copy 0 and deletes nothing. Run 2 adds copy 1 and deletes
    // 2019. Run 3 adds copy 2 and deletes copy 0.
    ProgramaComDestino programa(gw.Destino("retencao", "posto"), 2);
    std::vector<std::string> copias, logs;
    for (int execucao = 0; execucao < 3; ++execucao) {
        if (execucao > 0)
            EsperarProximoSegundo(); // each run its own time stamp
        const auto r = programa.Executar();
        logs.push_back(programa.Log());
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err << logs.back();
        copias.push_back("posto/" + programa.Arquivos().back().filename().string());
    }
    // The first run keeps the old copy (two of the job's copies); the second deletes it, the third the first run's.
    EXPECT_EQ(logs[0].find("Cópia antiga excluída"), std::string::npos) << logs[0];
    EXPECT_NE(logs[1].find("Cópia antiga excluída do destino S3: posto/20190101000000_dados.zip"), std::string::npos)
        << logs[1];
    EXPECT_NE(logs[2].find("Cópia antiga excluída do destino S3: " + copias[0]), std::string::npos) << logs[2];

    // What remains: the six near misses plus the last two runs' copies.
    std::vector<std::string> esperadas = alheios;
    esperadas.push_back(copias[1]);
    esperadas.push_back(copias[2]);
    std::sort(esperadas.begin(), esperadas.end());
    auto chaves = gw.Chaves("retencao");
    std::sort(chaves.begin(), chaves.end());
    EXPECT_EQ(chaves, esperadas);
    const fs::path lido = programa.pasta / "lido.zip";
    ASSERT_TRUE(gw.Baixar("retencao", copias[2], lido));
    EXPECT_TRUE(LerArquivo(lido) == LerArquivo(programa.Arquivos().back()));
}

// Each server refusal must fail the run with exit code 1 and quote the server's answer. The local
// archive stays and the run still reaches "FIM".
TEST(ExecutarComDestinoS3, SegredoErradoOuBucketAusenteFalhamAExecucaoEMantemOArquivo) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("existe");
    struct Caso {
        const char *nome;
        delivery::ConfiguracaoDestino destino;
        const char *resposta;
    };
    delivery::ConfiguracaoDestino segredoErrado = gw.Destino("existe");
    segredoErrado.chaveSecreta = "segredo errado";
    const Caso casos[] = {
        {"wrong secret", segredoErrado, "o servidor respondeu 403 SignatureDoesNotMatch"},
        {"missing bucket", gw.Destino("nao-existe"), "o servidor respondeu 404 NoSuchBucket"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ProgramaComDestino programa(c.destino, 12);
        const auto r = programa.Executar();
        const std::string log = programa.Log();
        EXPECT_EQ(r.exitCode, 1) << log; // the run failed
        EXPECT_NE(log.find("Falha no envio ao destino S3 " + c.destino.Descricao() + ": " + c.resposta),
                  std::string::npos)
            << log;
        const auto arquivos = programa.Arquivos();
        // Exactly one archive, written by this run and kept after the failed upload.
        ASSERT_EQ(arquivos.size(), 1u);
        EXPECT_NE(log.find("O arquivo local foi mantido: " + arquivos[0].string()), std::string::npos) << log;
        EXPECT_NE(log.find("FIM"), std::string::npos) << log; // the run went on to its end
    }
    // Neither case left an object in the bucket.
    EXPECT_TRUE(gw.Chaves("existe").empty());
}

// With the local archives deleted, the job's copies on the bucket are its backup points, named after the target,
// and come back byte for byte: an older point and the newest one.
TEST(ExecutarComDestinoS3, ComOsArquivosLocaisApagadosOsBackupsVoltamDoBucket) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("restauro");
    // Keeps 5, so both runs' copies stay on the bucket.
    ProgramaComDestino programa(gw.Destino("restauro", "posto"), 5);
    const fs::path caixa = programa.pasta / "dados" / "caixa.txt";
    // versoes[p] holds caixa.txt as it was at run p: the original 200'000 bytes, then 150'000 new
    // ones.
    std::vector<std::string> versoes{LerArquivo(caixa)};
    auto r = programa.Executar();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << programa.Log();
    EsperarProximoSegundo();
    versoes.push_back(BytesAleatorios(150'000, 9));
    tarvo::testing::WriteFileBytes(caixa, versoes[1]);
    r = programa.Executar();
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << programa.Log();
    const auto arquivos = programa.Arquivos();
    ASSERT_EQ(arquivos.size(), 2u);
    // The first 14 characters of each archive name are its time stamp (YYYYMMDDhhmmss).
    std::vector<std::string> carimbos;
    for (const fs::path &a : arquivos)
        carimbos.push_back(a.filename().string().substr(0, 14));

    auto rodar = [&](std::vector<std::string> args) {
        args.insert(args.begin(), (programa.pasta / "TarvoBackup").string());
        return tarvo::testing::RunProgram(args, programa.pasta.path(), std::chrono::seconds(120));
    };
    const std::string id = std::to_string(programa.id);
    const std::string onde = gw.Destino("restauro", "posto").Descricao();
    // With only the first archive gone, `--backups` lists that point as coming from the target and
    // the second as local.
    fs::remove(arquivos[0]);
    r = rodar({"--backups", id});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, carimbos[0] + "\t" + onde + "\t1\t1\t200000\n" + carimbos[1] + "\tlocal\t1\t1\t150000\n");

    // Now both archives are gone, so both restores below must read from the bucket.
    fs::remove(arquivos[1]);
    for (size_t p = 0; p < 2; ++p) {
        const fs::path alvo = programa.pasta / ("restaurado" + std::to_string(p));
        r = rodar({"--restaurar", id, "--de", carimbos[p], "--para", alvo.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        // relative_path drops the root, so the restore recreates the file's full path under alvo.
        const fs::path restaurado = alvo / caixa.relative_path();
        ASSERT_TRUE(fs::exists(restaurado)) << r.out << r.err;
        EXPECT_TRUE(LerArquivo(restaurado) == versoes[p]) << p;
    }
    r = rodar({"--versoes", id});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("s3://restauro/posto/" + carimbos[0]), std::string::npos) << r.out;
}

// A run of a job with two file entries writes two archives (a few seconds apart when the first takes a while):
// with them gone from this disk, their copies on the bucket are still one backup point, as the runs' record groups
// them, and a restore of that point brings both files back.
TEST(ExecutarComDestinoS3, AsCopiasDeUmaExecucaoSaoUmPontoComOsArquivosLocaisApagados) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("porexecucao");
    ProgramaComDestino programa(gw.Destino("porexecucao", "posto"), 5, true);
    // The run as the program records it, its two archives sent to the bucket and gone from here.
    const std::vector<std::string> nomes{"20240315143005_dados.zip", "20240315143009_dados.zip"};
    const std::vector<std::string> entradas{"dados/caixa.txt", "dados/gaveta.txt"};
    std::vector<std::string> locais;
    delivery::ClienteS3 cliente(gw.Destino("porexecucao"), {});
    for (size_t i = 0; i < 2; ++i) {
        const fs::path arquivo = programa.pasta / "saida" / nomes[i];
        const tarvo::testing::ProgramResult z =
            tarvo::testing::RunProgram({"zip", "-q", arquivo.string(), entradas[i]}, programa.pasta.path());
        ASSERT_EQ(z.exitCode, 0) << z.err;
        cliente.Enviar(arquivo.string(), "posto/" + nomes[i]);
        fs::remove(arquivo);
        locais.push_back(arquivo.string());
    }
    // Records both archives as one run of this job. That is what groups the two bucket copies into
    // one point.
    run::RegistroExecucoes(programa.pasta.path()).Registrar(programa.id, locais);
    // A copy no run names (an older program's) stays a point of its own.
    const fs::path solto = programa.pasta / "20240101000000_dados.zip";
    ASSERT_EQ(tarvo::testing::RunProgram({"zip", "-q", solto.string(), entradas[0]}, programa.pasta.path()).exitCode,
              0);
    cliente.Enviar(solto.string(), "posto/20240101000000_dados.zip");

    auto rodar = [&](std::vector<std::string> args) {
        args.insert(args.begin(), (programa.pasta / "TarvoBackup").string());
        return tarvo::testing::RunProgram(args, programa.pasta.path(), std::chrono::seconds(120));
    };
    const std::string id = std::to_string(programa.id);
    const std::string onde = gw.Destino("porexecucao", "posto").Descricao();
    auto r = rodar({"--backups", id});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Sorted by stamp: the loose copy holds 1 file of 200000 bytes, and the grouped point holds 2
    // files totalling 200000 + 90000 = 290000.
    EXPECT_EQ(r.out, "20240101000000\t" + onde + "\t1\t1\t200000\n20240315143005\t" + onde + "\t2\t2\t290000\n")
        << r.err;

    const fs::path alvo = programa.pasta / "restaurado";
    r = rodar({"--restaurar", id, "--de", "20240315143005", "--para", alvo.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const std::string &entrada : entradas) {
        ASSERT_TRUE(fs::exists(alvo / entrada)) << entrada << "\n" << r.out << r.err;
        // Compared with the sources, which still hold what was zipped.
        EXPECT_TRUE(LerArquivo(alvo / entrada) == LerArquivo(programa.pasta / entrada)) << entrada;
    }
}

#endif

// The directories of the copies on the bucket are kept in the catalog's cache, as the local archives' are: a second
// listing downloads nothing, and a copy replaced under the same key (another ETag) is read again, and listed as it
// is now.
TEST(DestinosS3, OsDiretoriosDasCopiasFicamNoCacheAteOObjetoMudar) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("cache");
    TempDir pasta;
    const std::vector<std::string> chaves{"posto/20240315143005_dados.zip", "posto/20240316143005_dados.zip"};
    // The old archive is removed first so zip builds a fresh one instead of adding to it. The seed
    // is the name's length, so every five-character name gets the same bytes.
    auto enviarZip = [&](const std::string &chave, const std::vector<std::string> &nomes) {
        const fs::path arquivo = pasta / "montado.zip";
        fs::remove(arquivo);
        for (const std::string &nome : nomes)
            tarvo::testing::WriteFileBytes(pasta / nome, BytesAleatorios(50'000, static_cast<unsigned>(nome.size())));
        std::vector<std::string> args{"zip", "-q", arquivo.string()};
        args.insert(args.end(), nomes.begin(), nomes.end());
        const tarvo::testing::ProgramResult z = tarvo::testing::RunProgram(args, pasta.path());
        ASSERT_EQ(z.exitCode, 0) << z.err;
        delivery::ClienteS3 cliente(gw.Destino("cache"), {});
        cliente.Enviar(arquivo.string(), chave);
    };
    // Together the two copies hold a.txt, b.txt and c.txt.
    enviarZip(chaves[0], {"a.txt", "b.txt"});
    enviarZip(chaves[1], {"a.txt", "c.txt"});

    // This folder persists across calls to ler, and that is what lets the second read hit the
    // cache.
    const fs::path pastaCache = pasta / "CacheCatalogo";
    const std::string nome0 = "s3://cache/" + chaves[0], nome1 = "s3://cache/" + chaves[1];
    // What --versoes does: the copies listed, then the catalog read through them with the cache.
    auto ler = [&](std::map<std::string, uint64_t> &lidos) {
        std::vector<std::string> avisos;
        auto copias = std::make_shared<session::CopiasS3>(std::vector{gw.Destino("cache", "posto")}, "dados.zip",
                                                          [&](const std::string &a) { avisos.push_back(a); });
        // The listing of the copies must raise no warning.
        EXPECT_EQ(avisos, std::vector<std::string>{});
        std::vector<restore::PontoBackup> pontos;
        copias->JuntarPontos(pontos, 1, {});
        // The cache reads and writes the on-disk folder, so it carries over from one call to the
        // next.
        restore::CacheCatalogo cache(pastaCache);
        restore::Catalogo catalogo = restore::Catalogo::Ler(pontos, {}, std::nullopt, &cache, copias);
        // Overwritten on every call, so each check below sees only the latest read.
        for (const std::string &nome : {nome0, nome1})
            lidos[nome] = copias->BytesBaixados(nome);
        std::vector<std::string> caminhos;
        for (const auto &[caminho, versoes] : catalogo.Caminhos())
            caminhos.push_back(caminho);
        EXPECT_EQ(catalogo.Ilegiveis().size(), 0u);
        for (const restore::AvisoArquivo &aviso : catalogo.Avisos())
            avisos.push_back(aviso.arquivo + ": " + aviso.aviso);
        return std::pair(caminhos, avisos);
    };
    using Lista = std::vector<std::string>;
    std::map<std::string, uint64_t> lidos;
    EXPECT_EQ(ler(lidos), std::pair(Lista{"a.txt", "b.txt", "c.txt"}, Lista{}));
    EXPECT_GT(lidos[nome0], 0u);
    EXPECT_GT(lidos[nome1], 0u);

    // A second read of unchanged copies must download nothing.
    EXPECT_EQ(ler(lidos), std::pair(Lista{"a.txt", "b.txt", "c.txt"}, Lista{}));
    for (const auto &[nome, bytes] : lidos)
        EXPECT_EQ(bytes, 0u) << nome << ": read again though unchanged";

    // Key 0 now holds d.txt and b.txt. a.txt is still listed because key 1 has it.
    enviarZip(chaves[0], {"d.txt", "b.txt"}); // the same key, other contents
    // The stale cache is reported once, for the replaced copy only.
    EXPECT_EQ(ler(lidos),
              std::pair(Lista{"a.txt", "b.txt", "c.txt", "d.txt"},
                        Lista{nome0 + ": cache do catálogo desatualizado (o arquivo mudou desde que foi lido)"}));
    EXPECT_GT(lidos[nome0], 0u) << "the replaced copy is read again";
    EXPECT_EQ(lidos[nome1], 0u);
    // The entry was refreshed with the new ETag, so this read has no warning and no download.
    EXPECT_EQ(ler(lidos), std::pair(Lista{"a.txt", "b.txt", "c.txt", "d.txt"}, Lista{}));
    EXPECT_EQ(lidos[nome0], 0u) << "and kept as it is now";
}

// An archive on the bucket is read as the catalog and the restore read it, with ranged GETs: its directory costs
// the end records and the directory, one entry its own bytes and a window, never the whole object; what comes
// back is what the local file holds.
TEST(DestinosS3, UmArquivoNoBucketLidoPorTrechos) {
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("trechos");
    TempDir pasta;
    const std::string umMega = BytesAleatorios(1 << 20, 7);
    // Stored without compression (-0), so the 1 MiB entry takes about 1 MiB inside a roughly 25
    // MiB object.
    tarvo::testing::WriteFileBytes(pasta / "grande.bin", BytesAleatorios(24 << 20, 8));
    tarvo::testing::WriteFileBytes(pasta / "um-mega.bin", umMega);
    const fs::path arquivo = pasta / "20240315143005_dados.zip";
    const tarvo::testing::ProgramResult z =
        tarvo::testing::RunProgram({"zip", "-q", "-0", arquivo.string(), "grande.bin", "um-mega.bin"}, pasta.path());
    ASSERT_EQ(z.exitCode, 0) << z.err;
    delivery::ClienteS3 cliente(gw.Destino("trechos"), {});
    // Enviar returns the object's size, which the stream needs to find the end records.
    const int64_t tamanho = cliente.Enviar(arquivo.string(), "copias/20240315143005_dados.zip");

    zip::ReadOnlyFile local;
    ASSERT_TRUE(local.Open(arquivo, false));
    // The local file's entries are the reference for the names, CRCs and offsets read through the
    // stream.
    const zip::TStoredEntries esperadas = zip::ReadStoredEntries(local);
    delivery::FluxoObjetoS3 fluxo(cliente, "copias/20240315143005_dados.zip", static_cast<uint64_t>(tamanho));
    const zip::TStoredEntries lidas = zip::ReadStoredEntries(fluxo);
    ASSERT_EQ(lidas.entries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lidas.entries[i].name, esperadas.entries[i].name);
        EXPECT_EQ(lidas.entries[i].crc32, esperadas.entries[i].crc32);
        EXPECT_EQ(lidas.entries[i].localHeaderPosition, esperadas.entries[i].localHeaderPosition);
    }
    EXPECT_EQ(lidas.dataEnd, esperadas.dataEnd);
    // Reading the directory must cost less than two default windows.
    EXPECT_LT(fluxo.BytesBaixados(), 2 * delivery::FluxoObjetoS3::kJanelaPadrao) << "the end records and directory";

    // The bytes for the directory are subtracted so the bound below covers only the entry.
    const uint64_t antes = fluxo.BytesBaixados();
    std::string restaurado;
    zip::EntryScratch rascunho;
    const zip::EntryReadResult r = zip::ReadEntryData(
        fluxo, lidas.entries[1], lidas.dataEnd,
        [&](const char *bytes, size_t n) {
            restaurado.append(bytes, n);
            return true;
        },
        rascunho);
    EXPECT_EQ(r, zip::EntryReadResult::Ok);
    EXPECT_TRUE(restaurado == umMega);
    // One 1 MiB entry plus at most two windows, far below the 25 MiB object.
    EXPECT_LT(fluxo.BytesBaixados() - antes, (1u << 20) + 2 * delivery::FluxoObjetoS3::kJanelaPadrao)
        << "one entry of 1 MiB out of a 25 MiB object";
}

// Last: this case stops the gateway.
TEST(ZGatewayParado, NoMeioDoEnvioAExecucaoFalhaEOArquivoFica) {
    // Stops the gateway in the middle of an upload. The run must retry, fail, and keep the local
    // archive.
    EXIGIR_GATEWAY();
    GatewayS3 &gw = *GatewayS3::Ativo();
    gw.CriarBucket("parado");
    session::teste::AmbienteSessao amb;
    // 40'000'000 random bytes, large enough that the upload is still running when the hook fires.
    tarvo::testing::WriteFileBytes(amb.pasta / "origem" / "grande.txt", BytesAleatorios(40'000'000, 5));
    amb.AdicionarTrabalho("Posto", "dados.zip", 0, 0);
    {
        store::Table &alvo = amb.sessao->Dados().Destinos();
        const auto d = gw.Destino("parado", "posto");
        alvo.Insert();
        alvo.SetInteger("IDDestino", 1);
        alvo.SetString("Endpoint", d.endpoint);
        alvo.SetString("Bucket", d.bucket);
        alvo.SetString("Prefixo", d.prefixo);
        alvo.SetString("ChaveAcesso", d.chaveAcesso);
        alvo.SetString("ChaveSecreta", d.chaveSecreta);
        alvo.SetBoolean("Ativo", true);
        alvo.Post();
    }
    delivery::OpcoesS3 opcoes;
    // Shortened so the retry happens within the test.
    opcoes.esperaInicial = std::chrono::milliseconds(100);
    amb.sessao->Entregas().Destinos().DefinirOpcoes(opcoes);
    bool parou = false;
    // Stops the gateway at most once, at the first progress line past 0%.
    amb.visoes.aoProcessarEventos = [&] {
        if (parou)
            return;
        const bool enviando = std::any_of(amb.visoes.linhas.begin(), amb.visoes.linhas.end(), [](const std::string &l) {
            // A "Transferidos" line without ": 0% " means bytes have already gone up.
            return l.find("Transferidos") != std::string::npos && l.find(": 0% ") == std::string::npos;
        });
        if (enviando) {
            parou = true;
            gw.Parar();
        }
    };

    amb.sessao->IniciarTrabalhoAtual();
    const auto &linhas = amb.visoes.linhas;
    EXPECT_TRUE(parou) << Juntas(linhas);
    EXPECT_TRUE(amb.sessao->Execucao().Resultado().erro);
    // The line shows the upload was retried at least once before it failed.
    EXPECT_TRUE(TemLinha(linhas, "Nova tentativa em 1 s: ")) << Juntas(linhas);
    EXPECT_TRUE(TemLinha(linhas, "Falha no envio ao destino S3 " + gw.Endpoint() + " (bucket \"parado\"): "))
        << Juntas(linhas);
    std::vector<fs::path> arquivos;
    for (const auto &e : fs::directory_iterator(amb.pasta / "destino"))
        arquivos.push_back(e.path());
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_TRUE(TemLinha(linhas, "O arquivo local foi mantido: " + arquivos[0].string()));
    // Random bytes barely compress, so a kept archive over 39'000'000 bytes is the whole archive.
    EXPECT_GT(fs::file_size(arquivos[0]), 39'000'000u);
}

} // namespace
