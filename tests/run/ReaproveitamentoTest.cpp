// Runs that copy the entries of unchanged files from the entry's previous archive: what is copied and what is
// read again after each kind of change, the rolling re-read, the mask changed between runs, a previous archive
// or record that is gone, damaged, replaced or not ours, and the switch. Every archive is read by unzip, 7-Zip
// and Python's zipfile and compared byte for byte with the sources as they were at its run.
#include "run/Reaproveitamento.h"
#include "ApoioRun.h"
#include "run/NomeArquivoBackup.h"
#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/ZipReaders.h"
#include "zip/ByteBuffer.h"
#include "zip/ReuseRecord.h"
#include "zip/ReuseSource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// The program's check, which can first damage the data of the first copied entry on the disk (as a fault of
// the previous archive that no metadata shows would have it copied).
struct VerificadorQueEstraga final : run::VerificadorArquivo {
    run::VerificadorZip real;
    bool estragar = false;
    zip::ArchiveCheckResult Verificar(const std::string &arquivo) override { return real.Verificar(arquivo); }
    zip::ArchiveCheckResult Verificar(const std::string &arquivo,
                                      const std::vector<zip::TCopiedEntry> &copiadas) override {
        if (estragar && !copiadas.empty()) {
            std::string bytes = ReadFileBytes(arquivo);
            const size_t cabecalho = static_cast<size_t>(copiadas.front().localHeaderOffset);
            const size_t dados =
                cabecalho + 30 + zip::GetU16(&bytes[cabecalho + 26]) + zip::GetU16(&bytes[cabecalho + 28]);
            bytes[dados] = static_cast<char>(bytes[dados] ^ 0x10);
            WriteFileBytes(arquivo, bytes);
        }
        return real.Verificar(arquivo, copiadas);
    }
};

struct ReaproveitamentoTest : ::testing::Test {
    ScopedEnv ligado{run::kVariavelReaproveitamento, "1"};
    VerificadorQueEstraga verificador;
    AmbienteRun a{false, true, &verificador, true};
    fs::path origem;
    uint32_t geracao = 0; // the generation of the record the next run writes

    void SetUp() override {
        // The tree is written right before the runs; a pause before each change keeps its times apart.
        a.zip.Zip().ReuseSettleNs = 0;
        origem = a.pasta / "origem";
        fs::create_directories(origem / "sub");
        for (int i = 0; i < 30; ++i) {
            const std::string nome = (i % 3 == 0 ? "sub/f" : "f") + std::to_string(i) + (i % 2 ? ".txt" : ".dat");
            std::string conteudo;
            for (int j = 0; j < (i == 7 ? 40000 : 50 + i * 37); ++j)
                conteudo += "linha " + std::to_string(i * j) + "\n";
            WriteFileBytes(origem / nome, conteudo);
        }
        a.AdicionarTrabalho(1, "x", a.Destino());
        a.AdicionarItem(origem.string(), true, true, "*.*");
    }

    // One run a minute after the last; its archive.
    std::string Executar() {
        a.relogio.now += 60.0 / 86400.0;
        a.log->Limpar();
        EXPECT_EQ(a.execucao->btnIniciarClick(), run::FimExecucao::Concluida);
        EXPECT_TRUE(a.execucao->Resultado().Sucesso()) << Log();
        return run::NomeArquivoBackup(a.Destino(), a.relogio.now);
    }
    std::string Log() const {
        std::string texto;
        for (const auto &l : a.Linhas())
            texto += l + "\n";
        return texto;
    }
    // The count of "Reaproveitados: N arquivos inalterados.", -1 when the run did not reuse.
    int Reaproveitados() const {
        static const std::regex linha(R"(Reaproveitados: (\d+) arquivos inalterados\.)");
        std::smatch m;
        for (const auto &l : a.Linhas())
            if (std::regex_search(l, m, linha))
                return std::stoi(m[1]);
        return -1;
    }
    std::vector<fs::path> Fontes() const {
        std::vector<fs::path> fontes;
        for (const auto &e : fs::recursive_directory_iterator(origem))
            if (e.is_regular_file())
                fontes.push_back(e.path());
        return fontes;
    }
    static std::string Nome(const fs::path &p) { return fs::relative(p, "/").string(); }
    // Files unchanged since the last run that are not on their turn to be read again in this one.
    int CopiaveisDe(const std::vector<fs::path> &inalterados) const {
        int n = 0;
        for (const auto &p : inalterados)
            n += !zip::RereadTurn(Nome(p), geracao);
        return n;
    }

    // The archive holds exactly `fontes`, byte for byte, and every reader takes it.
    void Conferir(const std::string &arquivo, const std::vector<fs::path> &fontes) {
        SCOPED_TRACE(arquivo);
        std::vector<std::string> esperados;
        for (const auto &p : fontes)
            esperados.push_back(Nome(p));
        std::sort(esperados.begin(), esperados.end());
        std::vector<std::string> nomes;
        for (const auto &n : NamesReadersAccept(arquivo))
            if (n.back() != '/')
                nomes.push_back(n);
        EXPECT_EQ(nomes, esperados);
        const tarvo::testing::ProgramResult iguais =
            tarvo::testing::RunProgram({"/usr/bin/python3", "-c",
                                        "import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "for n in z.namelist():\n"
                                        "    if not n.endswith('/'):\n"
                                        "        assert z.read(n) == open('/' + n, 'rb').read(), n\n",
                                        arquivo});
        EXPECT_EQ(iguais.exitCode, 0) << iguais.err;
    }
    static void Pausa() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
};

// The key of the only entry of the fixture's job, found by its record's file name.
std::string ChaveDe(const fs::path &dados, const fs::path &registro) {
    const auto r = run::RegistroDaEntrada(dados, 1, (dados.parent_path() / "origem").string(), true);
    EXPECT_EQ(r.arquivo, registro);
    return r.chave;
}

void RestaurarTempos(const fs::path &arquivo, const struct stat &antes) {
    const struct timespec tempos[2] = {antes.st_atim, antes.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0);
}

struct stat Estado(const fs::path &arquivo) {
    struct stat st {};
    EXPECT_EQ(::stat(arquivo.c_str(), &st), 0);
    return st;
}

TEST_F(ReaproveitamentoTest, UnchangedFilesAreCopiedAndEveryChangeIsReadAgainRunAfterRun) {
    const std::string primeiro = Executar();
    EXPECT_EQ(Reaproveitados(), -1) << "no record yet";
    Conferir(primeiro, Fontes());
    const auto registro = run::RegistroDaEntrada(a.pasta / "dados", 1, origem.string(), true).arquivo;
    ASSERT_TRUE(fs::exists(registro));
    EXPECT_EQ(Estado(registro).st_mode & 0777, 0600u);

    // Run 2: one file of each kind of change; the rest as they were.
    Pausa();
    const fs::path acrescido = origem / "f1.txt", reescrito = origem / "f2.dat", renomeado = origem / "f4.dat",
                   apagado = origem / "f5.txt", novo = origem / "sub/novo.txt";
    std::vector<fs::path> inalterados;
    for (const auto &p : Fontes())
        if (p != acrescido && p != reescrito && p != renomeado && p != apagado)
            inalterados.push_back(p);
    WriteFileBytes(acrescido, ReadFileBytes(acrescido) + "mais\n");
    {
        // Rewritten in place with the same size and its time put back: only the status-change time tells.
        const struct stat antes = Estado(reescrito);
        std::string outro = ReadFileBytes(reescrito);
        outro[3] = static_cast<char>(outro[3] ^ 1);
        WriteFileBytes(reescrito, outro);
        RestaurarTempos(reescrito, antes);
        ASSERT_EQ(Estado(reescrito).st_mtim.tv_nsec, antes.st_mtim.tv_nsec);
    }
    {
        // Replaced by a rename: another file of the same size and time takes the name.
        const struct stat antes = Estado(renomeado);
        std::string outro = ReadFileBytes(renomeado);
        outro[0] = 'X';
        WriteFileBytes(origem / "temp.bin", outro);
        RestaurarTempos(origem / "temp.bin", antes);
        fs::rename(origem / "temp.bin", renomeado);
    }
    fs::remove(apagado);
    WriteFileBytes(novo, "um arquivo novo\n");
    geracao = 1;
    const std::string segundo = Executar();
    EXPECT_EQ(Reaproveitados(), CopiaveisDe(inalterados)) << Log();
    EXPECT_TRUE(
        a.TemLinha("|    |   Comprimidos: " + std::to_string(Fontes().size() - Reaproveitados()) + " arquivos."))
        << Log();
    Conferir(segundo, Fontes());

    // Run 3: nothing changed; every file is in the record now, so all but this turn's re-reads are copied.
    geracao = 2;
    const std::string terceiro = Executar();
    EXPECT_EQ(Reaproveitados(), CopiaveisDe(Fontes())) << Log();
    Conferir(terceiro, Fontes());

    // Run 4: the mask changed to the .txt files only; those are still copied.
    a.store->Arquivos().Edit();
    a.store->Arquivos().SetString("Mascara", "*.txt");
    a.store->Arquivos().Post();
    std::vector<fs::path> textos;
    for (const auto &p : Fontes())
        if (p.extension() == ".txt")
            textos.push_back(p);
    geracao = 3;
    const std::string quarto = Executar();
    EXPECT_EQ(Reaproveitados(), CopiaveisDe(textos)) << Log();
    Conferir(quarto, textos);
}

TEST_F(ReaproveitamentoTest, EveryFileIsReadAgainWithinSevenRunsAndOnlyOnItsTurn) {
    Executar();
    std::map<std::string, int> lidos;
    const std::vector<fs::path> fontes = Fontes();
    for (uint32_t g = 1; g <= zip::kRereadTurns; ++g) {
        geracao = g;
        const std::string arquivo = Executar();
        EXPECT_EQ(Reaproveitados(), CopiaveisDe(fontes)) << "run " << g;
        for (const auto &p : fontes)
            lidos[Nome(p)] += zip::RereadTurn(Nome(p), g);
        if (g == zip::kRereadTurns)
            Conferir(arquivo, fontes);
    }
    for (const auto &[nome, vezes] : lidos)
        EXPECT_EQ(vezes, 1) << nome;
}

// What happened to the previous archive or to the record before the second run, and what the log must say.
struct Estrago {
    const char *caso;
    std::function<void(const fs::path &arquivo, const fs::path &registro, const fs::path &dados)> fazer;
    const char *motivo; // part of the log line that names the refusal
};

TEST_F(ReaproveitamentoTest, APreviousArchiveOrRecordThatCannotBeTrustedMeansNoReuseAndIsNamed) {
    const std::vector<Estrago> casos = {
        {"archive deleted", [](const fs::path &z, const fs::path &, const fs::path &) { fs::remove(z); },
         "não pôde ser aberto"},
        {"archive damaged with its size and time put back",
         [](const fs::path &z, const fs::path &, const fs::path &) {
             const struct stat antes = Estado(z);
             std::string bytes = ReadFileBytes(z);
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x40);
             WriteFileBytes(z, bytes);
             RestaurarTempos(z, antes);
         },
         "mudou desde que foi verificado"},
        {"archive replaced by hand",
         [](const fs::path &z, const fs::path &, const fs::path &dados) {
             fs::copy_file(z, dados / "copia.zip");
             fs::rename(dados / "copia.zip", z);
         },
         "mudou desde que foi verificado"},
        {"record cut short",
         [](const fs::path &, const fs::path &r, const fs::path &) { fs::resize_file(r, fs::file_size(r) - 7); },
         "foi recusado"},
        {"record of another entry",
         [](const fs::path &, const fs::path &r, const fs::path &dados) {
             // Authentic, but written for another entry: it is not believed for this one.
             std::string recusa;
             auto lido = zip::ReadReuseRecord(r, ChaveDe(dados, r), recusa);
             ASSERT_TRUE(lido) << recusa;
             lido->key = run::RegistroDaEntrada(dados, 2, "/outra/pasta", true).chave;
             zip::WriteReuseRecord(r, *lido);
         },
         "pertence a outra entrada"},
        {"record is a link",
         [](const fs::path &, const fs::path &r, const fs::path &dados) {
             fs::rename(r, dados / "guardado.dat");
             fs::create_symlink(dados / "guardado.dat", r);
         },
         "link simbólico"},
        {"record is garbage",
         [](const fs::path &, const fs::path &r, const fs::path &) { WriteFileBytes(r, std::string(5000, 'z')); },
         "não é um registro deste programa"},
    };
    const fs::path dados = a.pasta / "dados";
    const fs::path registro = run::RegistroDaEntrada(dados, 1, origem.string(), true).arquivo;
    for (const Estrago &c : casos) {
        SCOPED_TRACE(c.caso);
        const std::string anterior = Executar();
        ASSERT_TRUE(fs::exists(registro));
        c.fazer(anterior, registro, dados);
        const std::string arquivo = Executar();
        EXPECT_EQ(Reaproveitados(), -1) << Log();
        bool nomeado = false;
        for (const auto &l : a.Linhas())
            nomeado =
                nomeado || (l.find("Reaproveitamento: ") != std::string::npos && l.find(c.motivo) != std::string::npos);
        EXPECT_TRUE(nomeado) << Log();
        Conferir(arquivo, Fontes());
    }
}

TEST_F(ReaproveitamentoTest, ACopyThatFailsTheCheckFailsTheRunAndTheNextRunCompressesEveryFile) {
    Executar();
    verificador.estragar = true;
    a.relogio.now += 60.0 / 86400.0;
    a.log->Limpar();
    a.execucao->btnIniciarClick();
    EXPECT_FALSE(a.execucao->Resultado().Sucesso());
    bool falhou = false;
    for (const auto &l : a.Linhas())
        falhou = falhou || l.find("Falha na verificação") != std::string::npos;
    EXPECT_TRUE(falhou) << Log();
    EXPECT_TRUE(a.TemLinha("|    Reaproveitamento: o próximo backup desta entrada comprimirá todos os arquivos."))
        << Log();
    EXPECT_FALSE(fs::exists(run::RegistroDaEntrada(a.pasta / "dados", 1, origem.string(), true).arquivo));

    verificador.estragar = false;
    const std::string arquivo = Executar();
    EXPECT_EQ(Reaproveitados(), -1) << Log();
    Conferir(arquivo, Fontes());
}

// Entries of one job written within the same second share one archive: the later entry's add extends it, and
// the earlier entry's record follows the archive, so both reuse at the next run.
TEST_F(ReaproveitamentoTest, EntriesThatShareAnArchiveEachReuseAtTheNextRun) {
    const fs::path avulso = a.pasta / "avulso.txt";
    WriteFileBytes(avulso, std::string(20000, 'a'));
    a.AdicionarItem(avulso.string(), false, false, "");
    Executar();
    geracao = 1;
    const std::string arquivo = Executar();
    std::vector<int> contagens;
    static const std::regex linha(R"(Reaproveitados: (\d+) arquivos inalterados\.)");
    for (const auto &l : a.Linhas()) {
        std::smatch m;
        if (std::regex_search(l, m, linha))
            contagens.push_back(std::stoi(m[1]));
    }
    EXPECT_EQ(contagens, (std::vector<int>{CopiaveisDe(Fontes()), CopiaveisDe({avulso})})) << Log();
    std::vector<fs::path> todos = Fontes();
    todos.push_back(avulso);
    Conferir(arquivo, todos);
}

TEST_F(ReaproveitamentoTest, TheSwitchOffCompressesEveryFileAndKeepsNoRecord) {
    ScopedEnv desligado{run::kVariavelReaproveitamento, "0"};
    Executar();
    const std::string arquivo = Executar();
    EXPECT_EQ(Reaproveitados(), -1);
    EXPECT_FALSE(fs::exists(run::RegistroDaEntrada(a.pasta / "dados", 1, origem.string(), true).arquivo));
    Conferir(arquivo, Fontes());
}

} // namespace
