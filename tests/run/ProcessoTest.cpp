// Starting programs without a shell: word splitting, working folder, environment for the child alone,
// waiting, ending a process group, finding processes.
#include "platform/Process.h"
#include "support/EsperarAte.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo::platform;
using tarvo::testing::EsperarAte;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;

namespace {

TEST(Processo, SplitsWordsLikeAShellWithoutExpanding) {
    struct Caso {
        std::string texto;
        std::vector<std::string> palavras;
    } casos[] = {
        {"", {}},
        {"  /q  ", {"/q"}},
        {"-h host -p 5432", {"-h", "host", "-p", "5432"}},
        {"-f \"/tmp/a b/Ordane.backup\" \"banco\"", {"-f", "/tmp/a b/Ordane.backup", "banco"}},
        {"'a \"b\" c' d\\ e", {"a \"b\" c", "d e"}},
        {"\"x\\\"y\\\\z\\n\"", {"x\"y\\z\\n"}},
        {"$HOME `id` ; rm -rf / | cat", {"$HOME", "`id`", ";", "rm", "-rf", "/", "|", "cat"}},
        {"\"\" ''", {"", ""}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"sem fim", {"sem fim"}},
    };
    for (const auto &c : casos)
        EXPECT_EQ(SplitCommandWords(c.texto), c.palavras) << c.texto;
}

// "um dois" must reach the script as one argument ($# is 2). The variable reaches the child, yet
// the test process still lacks it afterwards.
TEST(Processo, RunsInTheWorkingFolderWithExtraEnvironmentForTheChildAlone) {
    TempDir dir;
    auto script = dir / "mostra.sh";
    std::ofstream(script) << "#!/bin/sh\npwd > saida.txt\necho \"$TARVO_TESTE_VAR|$#|$1|$2\" >> saida.txt\n";
    fs::permissions(script, fs::perms::owner_all);
    ProcessStart inicio{script, {"um dois", "três"}, dir.path(), {{"TARVO_TESTE_VAR", "segredo"}}};
    auto p = Process::Start(inicio);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_EQ(ReadFileBytes(dir / "saida.txt"), fs::canonical(dir.path()).string() + "\nsegredo|2|um dois|três\n");
    EXPECT_EQ(std::getenv("TARVO_TESTE_VAR"), nullptr);
}

// A missing program or a missing working folder makes Start fail, and erro gets a message. Once
// Wait has returned, Kill reports false.
TEST(Processo, StartFailuresAndExitCodes) {
    std::string erro;
    EXPECT_FALSE(Process::Start({"/nao/existe/programa", {}, {}, {}}, &erro));
    EXPECT_FALSE(erro.empty());
    EXPECT_FALSE(Process::Start({"/bin/true", {}, "/nao/existe", {}}));
    auto p = Process::Start({"/bin/sh", {"-c", "exit 7"}, {}, {}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Wait(), 7);
    EXPECT_FALSE(p->Running());
    EXPECT_FALSE(p->Kill());
}

TEST(Processo, KillEndsTheWholeSessionOfTheChild) {
    TempDir dir;
    // The shell starts sleep in the background, writes its pid, then waits, so ending the shell
    // alone would leave the grandchild running.
    auto p = Process::Start({"/bin/sh", {"-c", "sleep 60 & echo $! > filho.pid; wait"}, dir.path(), {}});
    ASSERT_TRUE(p);
    // The shell writes the pid with its line end.
    ASSERT_TRUE(EsperarAte(
        [&] {
            const std::string texto = fs::exists(dir / "filho.pid") ? ReadFileBytes(dir / "filho.pid") : "";
            return !texto.empty() && texto.back() == '\n';
        },
        std::chrono::seconds(2)));
    pid_t neto = std::stoi(ReadFileBytes(dir / "filho.pid"));
    // The shell is still waiting on sleep, so a 20 ms wait must time out.
    EXPECT_FALSE(p->WaitFor(std::chrono::milliseconds(20)));
    EXPECT_EQ(getsid(p->Pid()), p->Pid()); // a session of its own
    EXPECT_TRUE(p->Kill());
    // A killed child reports 128 plus the signal number, 9 for SIGKILL.
    EXPECT_EQ(p->Wait(), 128 + 9);
    const bool netoMorto = EsperarAte(
        [&] {
            std::ifstream stat("/proc/" + std::to_string(neto) + "/stat");
            std::string s;
            std::getline(stat, s);
            // The grandchild counts as gone once its stat entry is empty or shows state Z after
            // the parenthesised command name.
            return s.empty() || s.find(") Z") != std::string::npos;
        },
        std::chrono::seconds(2), std::chrono::milliseconds(10));
    EXPECT_TRUE(netoMorto);
}

TEST(Processo, CapturesOutputAndListsProcesses) {
    auto saida = RunAndCapture("/bin/echo", {"olá"}, std::chrono::seconds(5));
    ASSERT_TRUE(saida);
    EXPECT_EQ(*saida, "olá\n");
    // A program that outlasts the 100 ms limit gives no output.
    EXPECT_FALSE(RunAndCapture("/bin/sleep", {"5"}, std::chrono::milliseconds(100)));
    bool euMesmo = false;
    for (const auto &e : ListProcesses()) {
        if (e.pid == getpid())
            euMesmo = e.executable == fs::read_symlink("/proc/self/exe").string();
    }
    EXPECT_TRUE(euMesmo);
}

} // namespace
