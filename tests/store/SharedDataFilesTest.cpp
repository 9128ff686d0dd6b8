// Several stores (as several processes of the program would) working on one folder at once: every change of
// each survives, the same field changed by two goes to the later write, a reload brings in what others wrote
// while keeping a pending edit, and files that are not the program's regular files are refused unread.
#include "StoreTestSupport.h"
#include "store/TableFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tarvo::testing::FakeClock;
using tarvo::testing::ReadFileBytes;
using tarvo::testing::TempDir;
using tarvo::testing::WriteFileBytes;

namespace tarvo::store::testing {
namespace {

struct SharedFolder {
    TempDir dir;
    FakeClock clock{tarvo::testing::At(2024, 3, 15, 14, 0, 5, 250)};

    // Jobs 1..n ("j1", ...), each with one file entry "/dados/<id>".
    explicit SharedFolder(int jobs) {
        auto seed = Open();
        for (int i = 1; i <= jobs; ++i) {
            Table &t = seed->Trabalhos();
            t.Insert();
            t.SetString("Descricao", "j" + std::to_string(i));
            t.Post();
            seed->AdicionarEntrada("/dados/" + std::to_string(i), true, true, false);
        }
    }
    std::unique_ptr<JobStore> Open() {
        auto store = std::make_unique<JobStore>(dir.path());
        store->SetClock(&clock);
        store->AbrirArquivosDados(true);
        EXPECT_TRUE(store->FalhasAbertura().empty());
        return store;
    }
};

void SetJob(JobStore &store, int32_t id, const std::function<void(Table &)> &change) {
    Table &t = store.Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", id)) << id;
    t.Edit();
    change(t);
    t.Post();
}

std::vector<std::string> EntriesOf(JobStore &store, int32_t id) {
    std::vector<std::string> out;
    if (!store.Trabalhos().Locate("IDTrabalho", id))
        return out;
    Table &a = store.Arquivos();
    for (a.First(); !a.Eof(); a.Next())
        out.push_back(a.AsString("CaminhoArquivo"));
    return out;
}

TEST(SharedDataFiles, ThreeStoresChangingRowsAndFieldsAtOnceKeepEveryChange) {
    SharedFolder folder(4);
    auto a = folder.Open(), b = folder.Open(), c = folder.Open(); // all three load the same files
    const platform::TDateTime ultimo = Day(20, 3);

    SetJob(*a, 1, [](Table &t) { t.SetString("Descricao", "a1"); });
    SetJob(*b, 2, [](Table &t) { t.SetInteger("FileMaxCount", 5); });
    // Three fields of one row, each changed by another store.
    SetJob(*c, 3, [](Table &t) { t.SetString("ArquivoSaida", "/c/3.zip"); });
    SetJob(*a, 3, [&](Table &t) { t.SetDateTime("DataUltimoBak", ultimo); });
    SetJob(*b, 3, [](Table &t) { t.SetString("Descricao", "b3"); });
    // The same field of one row: the later write wins.
    SetJob(*a, 2, [](Table &t) { t.SetString("Descricao", "a2"); });
    SetJob(*b, 2, [](Table &t) { t.SetString("Descricao", "b2"); });
    ASSERT_TRUE(c->Trabalhos().Locate("IDTrabalho", 4));
    c->Trabalhos().Delete();
    // Entries of other jobs, added by two stores.
    ASSERT_TRUE(a->Trabalhos().Locate("IDTrabalho", 1));
    a->AdicionarEntrada("/dados/1b", false, false, false);
    ASSERT_TRUE(b->Trabalhos().Locate("IDTrabalho", 2));
    b->AdicionarEntrada("/dados/2b", false, false, false);
    // Two new jobs made at once take the same next identifier; the later write moves its job to the next
    // free one, and the entry added to it follows.
    a->Trabalhos().Insert();
    a->Trabalhos().SetString("Descricao", "novo a");
    a->Trabalhos().Post();
    b->Trabalhos().Insert();
    EXPECT_EQ(b->Trabalhos().AsInteger("IDTrabalho"), 5); // b has not seen a's new job
    b->Trabalhos().SetString("Descricao", "novo b");
    b->Trabalhos().Post();
    EXPECT_EQ(b->Trabalhos().AsInteger("IDTrabalho"), 6);
    b->AdicionarEntrada("/dados/novo-b", false, false, false);
    // The settings row, inserted by two stores that each found none, merges field by field.
    a->Config().Edit();
    a->Config().SetString("smtpHost", "smtp.a");
    a->Config().Post();
    c->Config().Edit();
    c->Config().SetString("ftpHost", "ftp.c");
    c->Config().Post();

    // What a store wrote is what it now holds: b's last write of the jobs brought in a's and c's changes.
    ASSERT_TRUE(b->Trabalhos().Locate("IDTrabalho", 1));
    EXPECT_EQ(b->Trabalhos().AsString("Descricao"), "a1");
    EXPECT_FALSE(b->Trabalhos().Locate("IDTrabalho", 4));

    a.reset(), b.reset(), c.reset(); // closing writes nothing the others would lose
    auto d = folder.Open();
    Table &t = d->Trabalhos();
    std::map<int32_t, std::string> descricoes;
    for (t.First(); !t.Eof(); t.Next())
        descricoes[t.AsInteger("IDTrabalho")] = t.AsString("Descricao");
    EXPECT_EQ(descricoes,
              (std::map<int32_t, std::string>{{1, "a1"}, {2, "b2"}, {3, "b3"}, {5, "novo a"}, {6, "novo b"}}));
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 5);
    ASSERT_TRUE(t.Locate("IDTrabalho", 3));
    EXPECT_EQ(t.AsString("ArquivoSaida"), "/c/3.zip");
    EXPECT_EQ(t.AsDateTime("DataUltimoBak"), ultimo);
    EXPECT_EQ(EntriesOf(*d, 1), (std::vector<std::string>{"/dados/1", "/dados/1b"}));
    EXPECT_EQ(EntriesOf(*d, 2), (std::vector<std::string>{"/dados/2", "/dados/2b"}));
    EXPECT_EQ(EntriesOf(*d, 5), std::vector<std::string>{});
    EXPECT_EQ(EntriesOf(*d, 6), std::vector<std::string>{"/dados/novo-b"});
    EXPECT_EQ(d->Config().RecordCount(), 1);
    EXPECT_EQ(d->Config().AsString("smtpHost"), "smtp.a");
    EXPECT_EQ(d->Config().AsString("ftpHost"), "ftp.c");
}

TEST(SharedDataFiles, AReloadBringsInOthersChangesAndKeepsThePendingEditAndTheCurrentRow) {
    SharedFolder folder(4);
    auto janela = folder.Open(), cron = folder.Open();
    int avisos = 0;
    const Subscription ouvinte = janela->Listen([&](Table &, TableEvent e) { avisos += e == TableEvent::RowsChanged; });

    // The window edits job 2 (not posted yet) while another process writes.
    Table &t = janela->Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    t.Edit();
    t.SetString("Descricao", "editando");
    const platform::TDateTime ultimo = Day(21, 4);
    SetJob(*cron, 2, [&](Table &r) {
        r.SetDateTime("DataUltimoBak", ultimo);
        r.SetString("Descricao", "cron");
    });
    SetJob(*cron, 1, [](Table &r) { r.SetInteger("FileMaxCount", 3); });
    ASSERT_TRUE(cron->Trabalhos().Locate("IDTrabalho", 3));
    cron->Trabalhos().Delete();

    avisos = 0;
    EXPECT_TRUE(janela->Recarregar().empty());
    EXPECT_GT(avisos, 0);
    EXPECT_EQ(t.State(), TableState::Edit);
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 2);
    EXPECT_EQ(t.AsString("Descricao"), "editando");
    EXPECT_EQ(t.AsDateTime("DataUltimoBak"), ultimo); // a field the edit did not touch follows the file
    EXPECT_EQ(t.RecordCount(), 3);

    avisos = 0;
    EXPECT_TRUE(janela->Recarregar().empty()); // nothing new on disk: nothing to tell
    EXPECT_EQ(avisos, 0);

    t.Post();
    janela.reset(), cron.reset();
    auto d = folder.Open();
    ASSERT_TRUE(d->Trabalhos().Locate("IDTrabalho", 2));
    EXPECT_EQ(d->Trabalhos().AsString("Descricao"), "editando");
    EXPECT_EQ(d->Trabalhos().AsDateTime("DataUltimoBak"), ultimo);
    ASSERT_TRUE(d->Trabalhos().Locate("IDTrabalho", 1));
    EXPECT_EQ(d->Trabalhos().AsInteger("FileMaxCount"), 3);
    EXPECT_FALSE(d->Trabalhos().Locate("IDTrabalho", 3));
}

TEST(SharedDataFiles, ARowDeletedElsewhereGoesAndItsPendingEditIsCancelled) {
    SharedFolder folder(2);
    auto janela = folder.Open(), outro = folder.Open();
    Table &t = janela->Trabalhos();
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    t.Edit();
    t.SetString("Descricao", "editando");
    ASSERT_TRUE(outro->Trabalhos().Locate("IDTrabalho", 2));
    outro->Trabalhos().Delete();
    EXPECT_TRUE(janela->Recarregar().empty());
    EXPECT_EQ(t.State(), TableState::Browse);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 1);
}

TEST(SharedDataFiles, ANewJobBeingTypedWhileAnotherProcessTakesItsIdentifierMovesToTheNextOne) {
    SharedFolder folder(2);
    auto janela = folder.Open(), outro = folder.Open();
    Table &t = janela->Trabalhos();
    t.Insert();
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 3);
    t.SetString("Descricao", "na janela");
    outro->Trabalhos().Insert();
    outro->Trabalhos().SetString("Descricao", "no outro");
    outro->Trabalhos().Post();
    EXPECT_TRUE(janela->Recarregar().empty());
    EXPECT_EQ(t.State(), TableState::Insert);
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 4);
    t.Post(); // no key violation
    janela->AdicionarEntrada("/dados/janela", false, false, false);
    janela.reset(), outro.reset();
    auto d = folder.Open();
    ASSERT_TRUE(d->Trabalhos().Locate("IDTrabalho", 3));
    EXPECT_EQ(d->Trabalhos().AsString("Descricao"), "no outro");
    ASSERT_TRUE(d->Trabalhos().Locate("IDTrabalho", 4));
    EXPECT_EQ(d->Trabalhos().AsString("Descricao"), "na janela");
    EXPECT_EQ(EntriesOf(*d, 4), std::vector<std::string>{"/dados/janela"});
}

TEST(SharedDataFiles, AWriteThatMovesTheCurrentJobStoresThePendingEntryItSetsOffUnderTheSameLock) {
    SharedFolder folder(2);
    auto a = folder.Open(), b = folder.Open();
    ASSERT_TRUE(a->Trabalhos().Locate("IDTrabalho", 2));
    Table &entradas = a->Arquivos();
    entradas.Edit();
    entradas.SetString("Mascara", "*.doc"); // pending while the job is written
    ASSERT_TRUE(b->Trabalhos().Locate("IDTrabalho", 2));
    b->Trabalhos().Delete();
    // a's write finds job 2 gone: the current job becomes job 1, and the entry list, following it, posts the
    // pending entry, whose write runs inside the job's.
    Table &t = a->Trabalhos();
    t.Edit();
    t.SetString("Descricao", "perdida");
    t.Post();
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 1);
    EXPECT_EQ(entradas.State(), TableState::Browse);
    EXPECT_NE(ReadFileBytes(folder.dir / "Files.xml").find("*.doc"), std::string::npos);
    a.reset(), b.reset();
    auto d = folder.Open();
    EXPECT_FALSE(d->Trabalhos().Locate("IDTrabalho", 2));
    d->UsarOrdemFisica(true);
    EXPECT_EQ(d->Trabalhos().RecordCount(), 1);
}

TEST(SharedDataFiles, APasswordOfAJobThisStoreHasNotSeenSurvivesItsDeletes) {
    SharedFolder folder(2);
    auto a = folder.Open(), b = folder.Open();
    b->Trabalhos().Insert();
    b->Trabalhos().Post(); // job 3
    b->GuardarSenhaBanco(3, "segredo");
    a->GuardarSenhaBanco(2, "outra"); // brings b's password in, not b's job
    ASSERT_TRUE(a->Trabalhos().Locate("IDTrabalho", 1));
    a->Trabalhos().Delete();
    a.reset(), b.reset();
    auto d = folder.Open();
    EXPECT_EQ(d->SenhaBanco(3).senha, "segredo");
    EXPECT_EQ(d->SenhaBanco(2).senha, "outra");
}

TEST(SharedDataFiles, DeletingAJobTakesThePasswordAnotherProcessKeptForItSinceAndANewJobInheritsNone) {
    SharedFolder folder(2);
    auto a = folder.Open(), b = folder.Open();
    b->Trabalhos().Insert();
    b->Trabalhos().Post(); // job 3
    ASSERT_TRUE(a->Trabalhos().Locate("IDTrabalho", 1));
    a->Trabalhos().Delete(); // a's write brings job 3 in
    b->GuardarSenhaBanco(3, "segredo");
    ASSERT_TRUE(a->Trabalhos().Locate("IDTrabalho", 3));
    a->Trabalhos().Delete();
    a->Trabalhos().Insert();
    a->Trabalhos().Post();
    EXPECT_EQ(a->Trabalhos().AsInteger("IDTrabalho"), 3);
    a.reset(), b.reset();
    auto d = folder.Open();
    EXPECT_EQ(d->SenhaBanco(3).estado, SenhaGuardada::Estado::Nenhuma);
}

// What stands at Jobs.xml in place of the program's regular file.
struct NotAFile {
    const char *name;
    std::function<void(const fs::path &jobs, const fs::path &elsewhere)> make;
    const char *reason;
};

TEST(SharedDataFiles, OnlyARegularFileIsReadAndNothingElseIsFollowedOrReplaced) {
    const std::vector<NotAFile> cases{
        {"fifo", [](const fs::path &p, const fs::path &) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "FIFO"},
        {"link to a data file", [](const fs::path &p, const fs::path &e) { fs::create_symlink(e, p); },
         "link simbólico"},
        {"dangling link", [](const fs::path &p, const fs::path &e) { fs::create_symlink(e / "none", p); },
         "link simbólico"},
        {"folder", [](const fs::path &p, const fs::path &) { fs::create_directory(p); }, "pasta"},
        {"file over the bound",
         [](const fs::path &p, const fs::path &) {
             WriteFileBytes(p, "");
             fs::resize_file(p, kMaxDataFileBytes + 1);
         },
         "64 MiB"},
    };
    for (const NotAFile &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path outra = dir / "outra";
        {
            fs::create_directory(outra);
            JobStore s(outra);
            s.AbrirArquivosDados(true);
            s.Trabalhos().Insert();
            s.Trabalhos().SetString("Descricao", "alheio");
            s.Trabalhos().Post();
        }
        const std::string alheio = ReadFileBytes(outra / "Jobs.xml");
        const fs::path jobs = dir / "Jobs.xml";
        c.make(jobs, outra / "Jobs.xml");
        const auto tipo = fs::symlink_status(jobs).type();
        {
            JobStore s(dir.path());
            s.AbrirArquivosDados(true);
            ASSERT_EQ(s.FalhasAbertura().size(), 1u);
            EXPECT_EQ(s.FalhasAbertura()[0].arquivo, jobs);
            EXPECT_NE(s.FalhasAbertura()[0].Texto().find(c.reason), std::string::npos) << s.FalhasAbertura()[0].Texto();
            EXPECT_FALSE(s.Trabalhos().Active());
            EXPECT_TRUE(s.Arquivos().Active());
        }
        EXPECT_EQ(fs::symlink_status(jobs).type(), tipo);
        EXPECT_EQ(ReadFileBytes(outra / "Jobs.xml"), alheio);
    }
}

TEST(SharedDataFiles, AWriteRefusesALinkThatReplacedTheFileAndLeavesItsTarget) {
    SharedFolder folder(1);
    auto s = folder.Open();
    TempDir fora;
    WriteFileBytes(fora / "alvo", "intocado");
    fs::remove(folder.dir / "Jobs.xml");
    fs::create_symlink(fora / "alvo", folder.dir / "Jobs.xml");
    ASSERT_TRUE(s->Trabalhos().Locate("IDTrabalho", 1));
    s->Trabalhos().Edit();
    s->Trabalhos().SetString("Descricao", "novo");
    try {
        s->Trabalhos().Post();
        ADD_FAILURE() << "the write went through a link";
    } catch (const StoreError &e) {
        EXPECT_NE(std::string(e.what()).find("Jobs.xml"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("link simbólico"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_symlink(folder.dir / "Jobs.xml"));
    EXPECT_EQ(ReadFileBytes(fora / "alvo"), "intocado");
    const auto falhas = s->Recarregar();
    ASSERT_EQ(falhas.size(), 1u);
    EXPECT_EQ(falhas[0].arquivo, folder.dir / "Jobs.xml");
    s.reset();
    EXPECT_TRUE(fs::is_symlink(folder.dir / "Jobs.xml"));
}

} // namespace
} // namespace tarvo::store::testing
