// A process killed right after a posted change loses nothing, and no data file is left half written.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvo::store::testing {
namespace {

// Runs `work` in a child process over the folder's store, then kills the child with SIGKILL.
void RunAndKill(const std::filesystem::path &folder, const std::function<void(JobStore &)> &work) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            JobStore store(folder);
            store.AbrirArquivosDados(true);
            work(store);
        } catch (...) {
            _exit(3);
        }
        kill(getpid(), SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child failed with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(Kill, PostedChangesSurviveAKill) {
    tarvo::testing::TempDir dir;
    RunAndKill(dir.path(), [](JobStore &store) {
        for (const char *name : {"primeiro", "segundo"}) {
            store.Trabalhos().Insert();
            store.Trabalhos().SetString("Descricao", name);
            store.Trabalhos().Post();
            store.AdicionarEntrada(std::string("/dados/") + name, true, true, false);
        }
        store.Config().Edit();
        store.Config().SetString("ftpSenha", "senha");
        store.Config().Post();
        store.Trabalhos().Edit(); // pending, never posted: lost with the process
        store.Trabalhos().SetString("Descricao", "pendente");
    });
    RunAndKill(dir.path(), [](JobStore &store) {
        store.Trabalhos().Locate("IDTrabalho", 1);
        store.Trabalhos().Delete();
    });

    JobStore store(dir.path());
    store.AbrirArquivosDados(true);
    ASSERT_TRUE(store.FalhasAbertura().empty());
    Table &jobs = store.Trabalhos();
    ASSERT_EQ(jobs.RecordCount(), 1);
    EXPECT_EQ(jobs.AsString("Descricao"), "segundo");
    EXPECT_EQ(store.Arquivos().AsString("CaminhoArquivo"), "/dados/segundo");
    EXPECT_EQ(store.Config().AsString("ftpSenha"), "senha");
    // Only the data files (the three tables and the kept passwords) and their lock: no temporary file left beside
    // them.
    const std::set<std::string> dataFiles{"Config.xml", "Jobs.xml", "Files.xml", "Senhas.xml", kTravaDados};
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(dataFiles.count(entry.path().filename().string())) << entry.path();
        ++files;
    }
    EXPECT_GE(files, 3);
}

} // namespace
} // namespace tarvo::store::testing
