// The run reads every archive back right after closing it: a sound archive gets its "Verificado" line before
// any delivery; a byte flipped between the commit and the check (the seam a test stands in) fails the run,
// skips that archive's deliveries and retention, and keeps the older archives. Each run leaves its outcome in
// the jobs' state file.
#include "ApoioRun.h"
#include "run/ExcluirArquivosAntigos.h"
#include "run/NomeArquivoBackup.h"
#include "run/SituacaoTrabalhos.h"
#include "run/VerificacaoArquivo.h"
#include "store/EstadoTrabalhos.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Stands between the commit and the real check: notes the call among the deliveries and can damage the
// archive first.
class VerificadorComCostura final : public run::VerificadorArquivo {
public:
    std::vector<std::string> *chamadas = nullptr; // the deliveries' list of calls
    bool danificar = false;
    std::function<void()> aoVerificar; // runs first, in the middle of the run
    zip::ArchiveCheckResult Verificar(const std::string &arquivo) override {
        chamadas->push_back("verificar " + arquivo);
        if (aoVerificar)
            aoVerificar();
        if (danificar) {
            // The middle byte lies in the data of the one stored file.
            std::fstream f(arquivo, std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(0, std::ios::end);
            const auto meio = f.tellg() / 2;
            f.seekg(meio);
            char c = 0;
            f.get(c);
            f.seekp(meio);
            f.put(static_cast<char>(c ^ 0x40));
        }
        return real_.Verificar(arquivo);
    }

private:
    run::VerificadorZip real_;
};

struct VerificacaoTest : ::testing::Test {
    VerificadorComCostura verificador;
    AmbienteRun a{true, true, &verificador};
    std::vector<std::string> &chamadas = a.entregas.chamadas;
    fs::path origem;

    void SetUp() override {
        verificador.chamadas = &chamadas;
        origem = a.pasta / "origem";
        fs::create_directories(origem);
        std::string texto;
        for (int i = 0; i < 20000; ++i)
            texto += "linha " + std::to_string(i * 7919 % 10007) + " do relatório\n";
        WriteFileBytes(origem / "relatorio.txt", texto);
        a.DefinirConfig("ftpAutoEnviar", true);
        a.AdicionarTrabalho(1, "diário", a.Destino(), 1);
        a.DefinirTrabalho([](store::Table &t) { t.SetBoolean("BurnDuplicate", true); });
        a.AdicionarItem((origem / "relatorio.txt").string(), false, false, "");
    }
    std::map<int32_t, store::EstadoTrabalho> Estados() { return store::EstadoTrabalhos(a.pasta / "dados").Ler(); }
    std::vector<std::string> Arquivos() {
        return run::ListarConjuntoRetencao((a.pasta / "destino").string(), "*dados.zip");
    }
};

TEST_F(VerificacaoTest, ASoundArchiveIsVerifiedBeforeItsDeliveriesAndTheStateSaysSo) {
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    const std::string arquivo = run::NomeArquivoBackup(a.Destino(), a.relogio.now);
    EXPECT_EQ(chamadas, (std::vector<std::string>{"verificar " + arquivo, "disco " + arquivo, "ftp " + arquivo}));
    EXPECT_TRUE(a.TemLinha("|    Verificado: 1 arquivos íntegros.")) << a.log->Texto();
    EXPECT_EQ(a.execucao->ArquivosComErro(), 0);

    auto estados = Estados();
    ASSERT_EQ(estados.count(1), 1u);
    const store::EstadoTrabalho &e = estados[1];
    EXPECT_EQ(e.desfecho, store::DesfechoExecucao::Sucesso);
    EXPECT_TRUE(e.verificado);
    EXPECT_EQ(e.arquivoMaisRecente, arquivo);
    EXPECT_EQ(e.erro, "");
    ASSERT_TRUE(e.ultimoBackupBom.has_value());
    EXPECT_EQ(platform::ToMilliseconds(*e.ultimoBackupBom), platform::ToMilliseconds(e.fim));
}

TEST_F(VerificacaoTest, AByteFlippedAfterTheCommitFailsTheRunAndKeepsTheOlderArchives) {
    // A first, sound run; then the clock moves on and the second run's archive is damaged before its check.
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    const std::string primeiro = run::NomeArquivoBackup(a.Destino(), a.relogio.now);
    const platform::TDateTime bomAnterior = *Estados()[1].ultimoBackupBom;
    WriteFileBytes(a.pasta / "destino" / "20000101000000_dados.zip", "mais antigo");
    a.relogio.now += 1.0 / 24;
    chamadas.clear();
    verificador.danificar = true;

    a.execucao->btnIniciarClick();
    const std::string segundo = run::NomeArquivoBackup(a.Destino(), a.relogio.now);
    EXPECT_EQ(chamadas, std::vector<std::string>{"verificar " + segundo}); // no disc copy, no upload
    EXPECT_EQ(a.execucao->ArquivosComErro(), 1);
    // Retention (a count of 1) would have deleted the oldest archive: all three are still there.
    EXPECT_EQ(Arquivos().size(), 3u);
    EXPECT_TRUE(fs::exists(primeiro));

    std::string falha;
    for (const auto &l : a.Linhas())
        if (l.rfind("Falha na verificação: ", 0) == 0)
            falha = l;
    EXPECT_EQ(falha.rfind("Falha na verificação: " + segundo + " está danificado; primeira entrada com defeito: \"" +
                              fs::relative(origem / "relatorio.txt", "/").string() + "\" (",
                          0),
              0u)
        << a.log->Texto();

    auto e = Estados()[1];
    EXPECT_EQ(e.desfecho, store::DesfechoExecucao::Falhou);
    EXPECT_FALSE(e.verificado);
    EXPECT_EQ(e.arquivoMaisRecente, segundo);
    EXPECT_EQ(e.erro, falha);
    ASSERT_TRUE(e.ultimoBackupBom.has_value());
    EXPECT_EQ(platform::ToMilliseconds(*e.ultimoBackupBom), platform::ToMilliseconds(bomAnterior));
}

// The state file is written when a run starts and again at its end. When the end cannot be written, the job's
// state is unknown: never the success of the run before, whose archive may well have been replaced meanwhile.
TEST_F(VerificacaoTest, AnEndThatCouldNotBeRecordedLeavesTheStateUnknownNotThePreviousSuccess) {
    ASSERT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
    const std::string primeiro = run::NomeArquivoBackup(a.Destino(), a.relogio.now);
    auto e = Estados()[1];
    EXPECT_EQ(e.tamanhoArquivo, fs::file_size(primeiro)); // the size as written, for --estado
    EXPECT_FALSE(e.inicioPendente.has_value());
    auto avaliar = [&] {
        run::ConferenciaDisco disco;
        return run::AvaliarTrabalhos(a.store->Trabalhos(), Estados(), a.relogio.now, std::nullopt, &disco).at(0);
    };
    EXPECT_EQ(avaliar().situacao, run::Situacao::Ok);

    // In the middle of the second run the state file becomes unwritable (a folder stands in its place).
    const fs::path arquivoEstado = a.pasta / "dados" / store::EstadoTrabalhos::kNomeArquivo;
    std::string marca;
    verificador.aoVerificar = [&] {
        marca = ReadFileBytes(arquivoEstado);
        fs::remove(arquivoEstado);
        fs::create_directories(arquivoEstado / "ocupado");
    };
    a.relogio.now += 1.0 / 24;
    a.execucao->btnIniciarClick();
    bool avisou = false;
    for (const auto &l : a.Linhas())
        avisou = avisou || l.rfind("Aviso: não foi possível gravar o estado do trabalho: ", 0) == 0;
    EXPECT_TRUE(avisou) << a.log->Texto();
    fs::remove_all(arquivoEstado);
    WriteFileBytes(arquivoEstado, marca); // what the file held when the end was to be written

    e = Estados()[1];
    ASSERT_TRUE(e.inicioPendente.has_value());
    EXPECT_FALSE(e.emAndamento); // the run is over: nothing holds its job
    const run::SituacaoTrabalho s = avaliar();
    EXPECT_EQ(s.situacao, run::Situacao::EstadoDesconhecido);
    EXPECT_NE(s.motivo.find("não registrou seu fim"), std::string::npos) << s.motivo;
}

// The outcome each kind of run leaves in the state file (scripted writer, no check).
TEST(EstadoDaExecucao, EachOutcomeIsRecordedWithItsError) {
    struct Caso {
        const char *nome;
        std::function<void(AmbienteRun &)> preparar;
        store::DesfechoExecucao desfecho;
        std::string erro;
    } casos[] = {
        {"sucesso", [](AmbienteRun &) {}, store::DesfechoExecucao::Sucesso, ""},
        {"arquivo ilegível", [](AmbienteRun &a) { a.arquivador.ilegiveis = {"/b.txt"}; },
         store::DesfechoExecucao::SucessoComIgnorados, ""},
        {"pasta ausente", [](AmbienteRun &a) { a.arquivador.ausentes = {"/pasta"}; }, store::DesfechoExecucao::Falhou,
         "pasta não encontrada: /pasta"},
        {"arquivo ausente", [](AmbienteRun &a) { a.arquivador.ausentes = {"/a.txt"}; }, store::DesfechoExecucao::Falhou,
         "arquivo não encontrado: /a.txt"},
        {"cancelado: Cancelar pressionado antes da execução", [](AmbienteRun &a) { a.execucao->dxbrlrgbtn11Click(); },
         store::DesfechoExecucao::Cancelado, ""},
        {"erro ao adicionar", [](AmbienteRun &a) { a.arquivador.lancarNoAdd = true; }, store::DesfechoExecucao::Falhou,
         "Disco cheio"},
        {"erro que encerra a execução",
         [](AmbienteRun &a) {
             a.entregas.falharFtp = true;
             a.DefinirConfig("ftpAutoEnviar", true);
         },
         store::DesfechoExecucao::Falhou, "Conexão recusada"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        AmbienteRun a{true};
        a.AdicionarTrabalho(7, "x", a.Destino());
        a.AdicionarItem("/a.txt", false, false, "");
        a.AdicionarItem("/pasta", true, false, "/b.txt");
        c.preparar(a);
        a.execucao->btnIniciarClick();
        auto estados = store::EstadoTrabalhos(a.pasta / "dados").Ler();
        ASSERT_EQ(estados.count(7), 1u);
        EXPECT_EQ(estados[7].desfecho, c.desfecho);
        EXPECT_EQ(estados[7].erro, c.erro);
        EXPECT_FALSE(estados[7].verificado); // no check was made
        EXPECT_EQ(estados[7].ultimoBackupBom.has_value(), c.desfecho == store::DesfechoExecucao::Sucesso);
    }
}

TEST(EstadoDaExecucao, ARefusedSecondRequestRecordsNothingOfItsOwn) {
    AmbienteRun a;
    a.AdicionarTrabalho(1, "primeiro", a.Destino());
    a.AdicionarItem("/a.txt", false, false, "");
    int pedidos = 0;
    a.view.aoProcessarEventos = [&] {
        if (pedidos++ == 0)
            a.execucao->btnIniciarClick(); // refused: the first run is in progress
    };
    a.execucao->btnIniciarClick();
    auto estados = store::EstadoTrabalhos(a.pasta / "dados").Ler();
    ASSERT_EQ(estados.size(), 1u);
    EXPECT_EQ(estados[1].desfecho, store::DesfechoExecucao::Sucesso);
    EXPECT_EQ(estados[1].arquivoMaisRecente, run::NomeArquivoBackup(a.Destino(), a.relogio.now));
}

} // namespace
