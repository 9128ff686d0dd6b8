// Off-site copies against an S3 server of the tests' own that lies (peers/s3_mentiroso.py): keys stamped in the
// future, listings without end, answers without measure, bytes that drip, an upload that stalls, and targets
// whose address values would put the copies elsewhere than the log says.
#include "ApoioEntregas.h"
#include "delivery/ClienteS3.h"
#include "delivery/ConfiguracaoDestino.h"
#include "delivery/EnvioDestinos.h"
#include "delivery/FluxoObjetoS3.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using namespace tarvo::delivery;
using namespace tarvo::testing;
using Relogio = std::chrono::steady_clock;

std::string Juntar(const std::vector<std::string> &linhas) {
    std::string texto;
    for (const auto &l : linhas)
        texto += l + "\n";
    return texto;
}

class S3Mentiroso : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(servidor.Pronto()) << servidor.Saida(); }

    ConfiguracaoDestino Destino(const std::string &bucket, const std::string &prefixo = "posto") const {
        ConfiguracaoDestino d;
        d.tipo = "S3";
        d.endpoint = "http://127.0.0.1:" + std::to_string(servidor.Porta());
        d.bucket = bucket;
        d.prefixo = prefixo;
        d.chaveAcesso = "acesso";
        d.chaveSecreta = "segredo";
        d.ativo = true;
        return d;
    }
    // Short bounds, one try: every lie ends within seconds.
    static OpcoesS3 Opcoes() {
        OpcoesS3 o;
        o.tentativas = 1;
        o.limites.tempoMinimo = std::chrono::seconds(2);
        o.limites.velocidadeMinima = int64_t{1} << 40;
        o.maximoPaginasListagem = 50;
        return o;
    }
    std::string Arquivo(const std::string &nome, size_t bytes = 1000) {
        const auto caminho = pasta / nome;
        tarvo::testing::WriteFileBytes(caminho, std::string(bytes, 'z'));
        return caminho.string();
    }
    std::string Pedidos() const { return LerArquivo(apoio / "pedidos"); }

    TempDir pasta, apoio;
    ServidorPeer servidor{"s3_mentiroso.py", {"--log", (apoio / "pedidos").string()}, apoio.path()};
    LogTeste log;
    FakeBarraProgresso janela;
};

struct CasoRetencao {
    const char *nome;
    std::vector<std::string> existentes; // keys already in the bucket
    std::vector<std::string> daExecucao; // other archives the run wrote (and uploaded) before this one
    int32_t manter;
    std::vector<std::string> restantes; // the job's keys after the upload of 20240315143005_dados.zip
};

void PrintTo(const CasoRetencao &c, std::ostream *os) {
    *os << c.nome;
}

class RetencaoComCarimbosFuturos : public S3Mentiroso, public ::testing::WithParamInterface<CasoRetencao> {};

// Whatever the stamps of the keys already there, the copy just made (and the run's earlier ones) stay.
TEST_P(RetencaoComCarimbosFuturos, ACopiaQueAExecucaoAcabouDeFazerFica) {
    const CasoRetencao &caso = GetParam();
    ClienteS3 semeador(Destino("copias"), {}, Opcoes());
    const std::string semente = Arquivo("semente");
    for (const std::string &chave : caso.existentes)
        semeador.Enviar(semente, chave);
    std::set<std::string> daExecucao;
    for (const std::string &nome : caso.daExecucao) {
        daExecucao.insert(Arquivo(nome));
        semeador.Enviar(semente, "posto/" + nome);
    }
    const std::string arquivo = Arquivo("20240315143005_dados.zip");
    daExecucao.insert(arquivo);

    EnvioDestinos envio(log.log, janela, [] {});
    envio.DefinirOpcoes(Opcoes());
    EXPECT_EQ(envio.EnviarArquivoDestinos({Destino("copias")}, arquivo, "dados.zip", caso.manter, daExecucao), "")
        << Juntar(log.Mensagens());

    std::vector<std::string> restantes;
    for (const auto &o : semeador.Listar("posto/"))
        if (ObjetoDoTrabalho(o.chave, "posto", "dados.zip"))
            restantes.push_back(o.chave);
    EXPECT_EQ(restantes, caso.restantes) << Juntar(log.Mensagens());
    // Keys dated after this run's copy are named in the log.
    const std::string aviso = "Aviso: o destino S3 " + Destino("copias").Descricao() + " tem ";
    const std::string texto = Juntar(log.Mensagens());
    EXPECT_EQ(texto.find(aviso) != std::string::npos, caso.existentes.back().rfind("posto/2999", 0) == 0) << texto;
    if (caso.existentes.back() == "posto/29991231235959_dados.zip") {
        EXPECT_NE(texto.find("(a mais nova: posto/29991231235959_dados.zip); as cópias desta execução foram mantidas."),
                  std::string::npos)
            << texto;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RetencaoComCarimbosFuturos,
    ::testing::Values(
        CasoRetencao{"DuasFuturasGuardarDuas",
                     {"posto/29991231235958_dados.zip", "posto/29991231235959_dados.zip"},
                     {},
                     2,
                     {"posto/20240315143005_dados.zip", "posto/29991231235959_dados.zip"}},
        CasoRetencao{
            "UmaFuturaGuardarUma", {"posto/29991231235959_dados.zip"}, {}, 1, {"posto/20240315143005_dados.zip"}},
        CasoRetencao{"GuardarZeroAindaGuardaANova",
                     {"posto/20240101000000_dados.zip", "posto/29991231235959_dados.zip"},
                     {},
                     0,
                     {"posto/20240315143005_dados.zip"}},
        CasoRetencao{"AsCopiasAnterioresDaExecucaoFicam",
                     {"posto/29991231235959_dados.zip"},
                     {"20240315143000_dados.zip"},
                     1,
                     {"posto/20240315143000_dados.zip", "posto/20240315143005_dados.zip"}},
        CasoRetencao{"AAntigaSaiAntesDaFutura",
                     {"posto/20200101000000_dados.zip", "posto/29991231235959_dados.zip"},
                     {},
                     2,
                     {"posto/20240315143005_dados.zip", "posto/29991231235959_dados.zip"}}),
    [](const auto &info) { return std::string(info.param.nome); });

struct CasoMentira {
    const char *bucket;
    const char *erro; // a part of the failure's text
};

void PrintTo(const CasoMentira &c, std::ostream *os) {
    *os << c.bucket;
}

class ListagemMentirosa : public S3Mentiroso, public ::testing::WithParamInterface<CasoMentira> {};

// A listing that never ends, repeats itself, has no measure or drips ends with an error, within its bounds.
TEST_P(ListagemMentirosa, TerminaComErroDentroDoLimite) {
    const CasoMentira &caso = GetParam();
    ClienteS3 cliente(Destino(caso.bucket), {}, Opcoes());
    const auto antes = Relogio::now();
    try {
        cliente.Listar("posto/");
        ADD_FAILURE() << "the listing of " << caso.bucket << " ended without an error";
    } catch (const ErroS3 &e) {
        EXPECT_NE(std::string(e.what()).find(caso.erro), std::string::npos) << e.what();
    }
    EXPECT_LT(Relogio::now() - antes, std::chrono::seconds(8));
}

INSTANTIATE_TEST_SUITE_P(Casos, ListagemMentirosa,
                         ::testing::Values(CasoMentira{"sem-fim", "não terminou após 50 páginas"},
                                           CasoMentira{"repete", "repetiu um marcador de continuação"},
                                           CasoMentira{"enorme", "passou do limite de 8192 kBytes"},
                                           CasoMentira{"erro-enorme", "passou do limite de 64 kBytes"},
                                           CasoMentira{"gotejar", "imed out"}),
                         [](const auto &info) {
                             std::string nome = info.param.bucket;
                             nome.erase(std::remove(nome.begin(), nome.end(), '-'), nome.end());
                             return nome;
                         });

// "Cancelar" while the server holds the upload: the call returns within seconds, the run is not marked failed
// (it records the cancel itself), and the log says what was left.
TEST_F(S3Mentiroso, CancelarDuranteUmEnvioParadoVoltaEmSegundos) {
    EnvioDestinos envio(log.log, janela, [] {});
    OpcoesS3 opcoes = Opcoes();
    opcoes.limites = LimitesRede{}; // the program's own bounds: only the cancel can end this in seconds
    opcoes.tentativas = 4;
    envio.DefinirOpcoes(opcoes);
    std::atomic<bool> cancelar{false};
    envio.SetCancelamento([&] { return cancelar.load(); });
    const std::string arquivo = Arquivo("20240315143005_dados.zip", 3 << 20);
    std::thread botao([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        cancelar = true;
    });
    const auto antes = Relogio::now();
    const std::string falha =
        envio.EnviarArquivoDestinos({Destino("parado"), Destino("copias")}, arquivo, "dados.zip", 1);
    const auto duracao = Relogio::now() - antes;
    botao.join();
    EXPECT_LT(duracao, std::chrono::seconds(4));
    EXPECT_EQ(falha, "");
    const std::string texto = Juntar(log.Mensagens());
    EXPECT_NE(texto.find("Envio ao destino S3 http://127.0.0.1:" + std::to_string(servidor.Porta()) +
                         " (bucket \"parado\") cancelado; o arquivo local foi mantido: " + arquivo),
              std::string::npos)
        << texto;
    // The second target is not tried after the cancel.
    EXPECT_NE(texto.find("(bucket \"copias\") cancelado"), std::string::npos) << texto;
    EXPECT_EQ(Pedidos().find("/copias/"), std::string::npos);
}

struct CasoDestinoRecusado {
    const char *nome;
    std::string endpointExtra; // put between "http://" and the address
    const char *bucket;
    const char *prefixo;
    const char *motivo;
};

void PrintTo(const CasoDestinoRecusado &c, std::ostream *os) {
    *os << c.nome;
}

class DestinoRecusadoAoUsar : public S3Mentiroso, public ::testing::WithParamInterface<CasoDestinoRecusado> {};

// Values edited into Destinos.xml by hand are checked again when used: nothing is sent, the log names the target
// (never its password) and the run fails.
TEST_P(DestinoRecusadoAoUsar, NadaEEnviadoEOLogNomeiaODestino) {
    const CasoDestinoRecusado &caso = GetParam();
    ConfiguracaoDestino destino = Destino(caso.bucket, caso.prefixo);
    destino.endpoint = "http://" + caso.endpointExtra + "127.0.0.1:" + std::to_string(servidor.Porta());
    EnvioDestinos envio(log.log, janela, [] {});
    envio.DefinirOpcoes(Opcoes());
    const std::string arquivo = Arquivo("20240315143005_dados.zip");
    const std::string falha = envio.EnviarArquivoDestinos({destino}, arquivo, "dados.zip", 1);
    EXPECT_NE(falha.find("recusado: "), std::string::npos) << falha;
    EXPECT_NE(falha.find(caso.motivo), std::string::npos) << falha;
    EXPECT_NE(falha.find("(bucket \""), std::string::npos) << falha;
    const std::string texto = Juntar(log.Mensagens());
    EXPECT_EQ(texto.find("senha-secreta"), std::string::npos) << texto;
    EXPECT_NE(texto.find(falha), std::string::npos) << texto;
    EXPECT_EQ(Pedidos(), "");

    // "Testar conexão" refuses the same target without a request, and without the password.
    const ResultadoTesteS3 teste = TestarConexaoS3(destino, {}, Opcoes());
    EXPECT_FALSE(teste.ok);
    EXPECT_EQ(teste.texto.find("senha-secreta"), std::string::npos) << teste.texto;
    EXPECT_EQ(Pedidos(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DestinoRecusadoAoUsar,
    ::testing::Values(CasoDestinoRecusado{"PrefixoComPontoPonto", "", "copias", "posto/../outro", "\"..\""},
                      CasoDestinoRecusado{"PrefixoSoPontoPonto", "", "copias", "..", "\"..\""},
                      CasoDestinoRecusado{"PrefixoComPonto", "", "copias", "posto/./7", "\"..\""},
                      CasoDestinoRecusado{"PrefixoComTrechoVazio", "", "copias", "posto//7", "vazios"},
                      CasoDestinoRecusado{"BucketPontoPonto", "", "..", "posto", "não pode ser"},
                      CasoDestinoRecusado{"BucketComBarra", "", "copias/../outro", "posto", "não pode conter"},
                      CasoDestinoRecusado{"EnderecoComSenha", "tarvo:senha-secreta@", "copias", "posto",
                                          "usuário e senha"}),
    [](const auto &info) { return std::string(info.param.nome); });

// The path goes out as written: the object lands under the key the log names, byte for byte.
TEST_F(S3Mentiroso, OCaminhoSaiComoEscritoEOObjetoFicaOndeOLogDiz) {
    EnvioDestinos envio(log.log, janela, [] {});
    envio.DefinirOpcoes(Opcoes());
    const std::string arquivo = Arquivo("20240315143005_dados.zip");
    ASSERT_EQ(envio.EnviarArquivoDestinos({Destino("copias", "/loja 7/diário.v2/")}, arquivo, "dados.zip", 1), "");
    const std::string chave = "loja 7/diário.v2/20240315143005_dados.zip";
    EXPECT_NE(Juntar(log.Mensagens()).find("Arquivo enviado ao destino S3: " + chave), std::string::npos);
    EXPECT_NE(Pedidos().find("PUT /copias/loja%207/di%C3%A1rio.v2/20240315143005_dados.zip HTTP/1.1"),
              std::string::npos)
        << Pedidos();
    ClienteS3 cliente(Destino("copias"), {}, Opcoes());
    EXPECT_EQ(cliente.Tamanho(chave), 1000);
    // A key that a server would resolve is refused before any request.
    const auto pedidos = Pedidos();
    EXPECT_THROW(cliente.Enviar(arquivo, "loja/../20240315143005_dados.zip"), ErroS3);
    EXPECT_THROW(cliente.Excluir("loja/./x"), ErroS3);
    EXPECT_EQ(Pedidos(), pedidos);
}

} // namespace

// A ranged read believes only the range it asked for: a whole object, another range, a body shorter or longer
// than the Content-Range, or no Content-Range at all fail the read instead of being taken for the bytes asked.
TEST_F(S3Mentiroso, UmTrechoSoEhAceitoComoFoiPedido) {
    std::string objeto;
    for (int i = 0; i < 1000; ++i)
        objeto.push_back(static_cast<char>(i % 251));
    ClienteS3 certo(Destino("trecho-certo"), {}, Opcoes());
    uint64_t total = 0;
    EXPECT_EQ(certo.LerTrecho("posto/a.zip", 100, 50, &total), objeto.substr(100, 50));
    EXPECT_EQ(total, 1000u);
    EXPECT_EQ(certo.LerTrecho("posto/a.zip", 990, 50), objeto.substr(990)) << "cut where the object ends";
    EXPECT_THROW(certo.LerTrecho("posto/a.zip", 0, ClienteS3::kMaximoTrecho + 1), ErroS3);
    // Read as a stream, an object that is not the size the listing gave (replaced meanwhile) stops the reading.
    FluxoObjetoS3 mudado(certo, "posto/a.zip", 2000);
    char bytes[10];
    mudado.Seek(100);
    try {
        mudado.Read(bytes, sizeof bytes);
        ADD_FAILURE() << "an object of another size was read";
    } catch (const std::system_error &e) {
        EXPECT_NE(std::string(e.what()).find("o objeto mudou"), std::string::npos) << e.what();
    }
    FluxoObjetoS3 fluxo(certo, "posto/a.zip", 1000, 64);
    fluxo.Seek(990);
    EXPECT_EQ(fluxo.Read(bytes, sizeof bytes), 10u);
    EXPECT_EQ(std::string(bytes, 10), objeto.substr(990));
    EXPECT_EQ(fluxo.Read(bytes, sizeof bytes), 0u) << "the end of the object";

    struct Caso {
        const char *bucket;
        const char *motivo;
    };
    for (const Caso &caso : {Caso{"trecho-inteiro", "limite de 50 bytes"}, Caso{"trecho-outro", "outro trecho"},
                             Caso{"trecho-curto", "outro trecho"}, Caso{"trecho-longo", "limite de 50 bytes"},
                             Caso{"trecho-sem-cr", "Content-Range"}}) {
        ClienteS3 cliente(Destino(caso.bucket), {}, Opcoes());
        try {
            const std::string lido = cliente.LerTrecho("posto/a.zip", 100, 50);
            ADD_FAILURE() << caso.bucket << ": " << lido.size() << " bytes believed";
        } catch (const ErroS3 &e) {
            EXPECT_NE(std::string(e.what()).find(caso.motivo), std::string::npos) << caso.bucket << ": " << e.what();
        }
    }
}
