// The real program's processes on one program folder at once: runs of several jobs and a store editing jobs
// while they run, each write slowed (TARVO_ATRASO_GRAVACAO_DADOS_MS) so that they surely overlap; a run killed
// between writing a temporary and renaming it; a FIFO in place of Jobs.xml.
#include "store/JobStore.h"
#include "support/EsperarAte.h"
#include "support/ProgramaFilho.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

#ifdef TARVO_EXE

// Each test gets a program folder holding a copy of the built executable, a 5000-byte source file
// and three jobs. Each job writes to its own destination folder.
struct ProgramFolder : ::testing::Test {
    TempDir dir;
    fs::path programa, origem;

    void SetUp() override {
        programa = dir / "programa";
        origem = dir / "origem";
        fs::create_directories(programa);
        fs::create_directories(origem);
        fs::copy_file(TARVO_EXE, programa / "TarvoBackup");
        WriteFileBytes(origem / "a.txt", std::string(5000, 'a'));
        store::JobStore store(programa);
        store.AbrirArquivosDados(true);
        for (int id = 1; id <= 3; ++id) {
            const fs::path destino = dir / ("destino" + std::to_string(id));
            fs::create_directories(destino);
            auto &t = store.Trabalhos();
            t.Insert();
            t.SetString("Descricao", "Trabalho " + std::to_string(id));
            t.SetString("ArquivoSaida", (destino / "dados.zip").string());
            t.Post();
            // The entry is added to the job that was just posted, so jobs 1 to 3 each back up the
            // same source folder.
            store.AdicionarEntrada(origem.string(), true, false, /*doAssistente=*/true); // mask "*.*"
        }
        // Closing writes the seeded files before any child process reads them.
        store.AbrirArquivosDados(false);
    }

    // The child runs with the program folder as its working directory, and the optional extra
    // environment entries can slow its data writes.
    ProgramResult Executar(int id, const std::vector<std::string> &ambiente = {}) {
        return RunProgram({(programa / "TarvoBackup").string(), "--executar", std::to_string(id)}, programa,
                          std::chrono::seconds(120), ambiente);
    }

    // Names containing ".tmp." are the temporaries that a write creates before renaming them over
    // a data file.
    std::vector<std::string> Temporarios() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(programa))
            if (e.path().filename().string().find(".tmp.") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(ProgramFolder, ThreeRunsAndAWindowStoreAtOnceKeepEveryChange) {
    const std::vector<std::string> lento{"TARVO_ATRASO_GRAVACAO_DADOS_MS=700"};
    store::JobStore janela(programa); // loaded before any run writes, as a window open all along
    janela.AbrirArquivosDados(true);

    std::vector<ProgramResult> resultados(3);
    std::vector<std::thread> execucoes;
    for (int id = 1; id <= 3; ++id)
        execucoes.emplace_back([&, id] { resultados[static_cast<size_t>(id - 1)] = Executar(id, lento); });
    // A run is writing (its temporary is there, the others wait for the lock): the window's posts meet them.
    ASSERT_TRUE(EsperarAte([&] { return !Temporarios().empty(); }, std::chrono::seconds(30)));
    auto &t = janela.Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", 1));
    t.Edit();
    t.SetString("Descricao", "editado na janela");
    t.Post();
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    t.Edit();
    t.SetInteger("FileMaxCount", 7);
    t.Post();
    for (auto &e : execucoes)
        e.join();
    for (const auto &r : resultados)
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The window store is closed before a fresh store reads the merged files below.
    janela.AbrirArquivosDados(false);

    store::JobStore depois(programa);
    depois.AbrirArquivosDados(true);
    auto &d = depois.Trabalhos();
    for (int id = 1; id <= 3; ++id) {
        ASSERT_TRUE(d.Locate("IDTrabalho", id));
        // Each run's last-backup date must survive the window's posts, which were made from rows
        // loaded before that date was written.
        EXPECT_FALSE(d.IsNull("DataUltimoBak")) << "job " << id << " lost its last backup date";
    }
    ASSERT_TRUE(d.Locate("IDTrabalho", 1));
    EXPECT_EQ(d.AsString("Descricao"), "editado na janela");
    ASSERT_TRUE(d.Locate("IDTrabalho", 2));
    EXPECT_EQ(d.AsInteger("FileMaxCount"), 7);
    // Only FileMaxCount was edited for job 2, so its description stays the one written at setup.
    EXPECT_EQ(d.AsString("Descricao"), "Trabalho 2");
    EXPECT_EQ(Temporarios(), std::vector<std::string>{});
}

TEST_F(ProgramFolder, ARunKilledBetweenItsTemporaryAndTheRenameLeavesTheFileWholeAndTheNextStartRemovesIt) {
    const std::string antes = ReadFileBytes(programa / "Jobs.xml");
    // A 30-second delay keeps the child between writing its temporary and renaming it, long enough
    // to kill it there.
    const pid_t pid = tarvo::testing::IniciarFilho({(programa / "TarvoBackup").string(), "--executar", "1"},
                                                   {{"TARVO_ATRASO_GRAVACAO_DADOS_MS=30000"}, programa, {}});

    const std::string prefixo = ".Jobs.xml.tmp." + std::to_string(pid) + ".";
    std::string temporario;
    // The check runs every 100 ms for up to 30 s. Its result is not checked here, because the
    // assertion after the kill reports a temporary that never appeared.
    EsperarAte(
        [&] {
            for (const std::string &nome : Temporarios())
                if (nome.rfind(prefixo, 0) == 0)
                    temporario = nome;
            return !temporario.empty();
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    ::kill(pid, SIGKILL);
    // The killed child is reaped before its leftover file is inspected.
    tarvo::testing::EsperarFilho(pid);
    ASSERT_FALSE(temporario.empty()) << "the run never wrote its temporary";
    EXPECT_TRUE(fs::exists(programa / temporario));
    EXPECT_EQ(ReadFileBytes(programa / "Jobs.xml"), antes); // the old file, whole

    // The run of another job, started after the kill, is the one expected to remove the dead
    // child's temporary and report it on stdout.
    const ProgramResult r = Executar(2);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Arquivo temporário de um processo encerrado removido: " + temporario), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(programa / temporario));
    EXPECT_EQ(Temporarios(), std::vector<std::string>{});
}

TEST_F(ProgramFolder, AFifoInPlaceOfJobsXmlIsNamedAndNeverHoldsARun) {
    fs::remove(programa / "Jobs.xml");
    ASSERT_EQ(::mkfifo((programa / "Jobs.xml").c_str(), 0600), 0);
    // The 30-second limit would end a run that stayed blocked opening the FIFO.
    const ProgramResult r =
        RunProgram({(programa / "TarvoBackup").string(), "--executar", "1"}, programa, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find((programa / "Jobs.xml").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FIFO"), std::string::npos) << r.err;
    struct stat info {};
    // lstat shows that the FIFO itself is still in place, neither followed nor replaced by a
    // regular file.
    ASSERT_EQ(::lstat((programa / "Jobs.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

#else
TEST(ProgramFolder, NeedsTheProgram) {
    // Without TARVO_EXE these tests cannot run, so this test fails instead of letting the suite
    // pass silently.
    FAIL() << "built without the program (TARVO_EXE)";
}
#endif

} // namespace
