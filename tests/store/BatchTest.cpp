// A batch of posts writes each changed data file once, at its end; posts outside a batch still write at once.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

namespace tarvo::store::testing {
namespace {

using tarvo::testing::ReadFileBytes;

TEST(Batch, PostsInsideWriteNothingUntilTheOutermostBatchEnds) {
    OpenStore s;
    s.AddJob("antes", Day(1));
    s.Reopen(); // the first close writes the three files
    const std::string jobsBefore = ReadFileBytes(s.dir / "Jobs.xml");
    const std::string filesBefore = ReadFileBytes(s.dir / "Files.xml");
    {
        JobStore::Lote lote(*s.store);
        {
            JobStore::Lote dentro(*s.store); // nested: its end writes nothing
            s.AddJob("no lote", Day(2));
            dentro.Concluir();
        }
        s->AdicionarEntrada("/dados", true, true, false);
        Table &t = s->Trabalhos();
        t.Locate("IDTrabalho", 1);
        t.Edit();
        t.SetDateTime("DataProxBak", Day(3));
        t.Post();
        EXPECT_EQ(ReadFileBytes(s.dir / "Jobs.xml"), jobsBefore);
        EXPECT_EQ(ReadFileBytes(s.dir / "Files.xml"), filesBefore);
        lote.Concluir();
        EXPECT_NE(ReadFileBytes(s.dir / "Jobs.xml"), jobsBefore);
        EXPECT_NE(ReadFileBytes(s.dir / "Files.xml"), filesBefore);
    }
    const std::string configBytes = ReadFileBytes(s.dir / "Config.xml");
    s.Reopen();
    Table &t = s->Trabalhos();
    ASSERT_EQ(t.RecordCount(), 2);
    t.Locate("IDTrabalho", 1);
    EXPECT_EQ(t.AsDateTime("DataProxBak"), Day(3));
    t.Locate("IDTrabalho", 2);
    EXPECT_EQ(s->Arquivos().AsString("CaminhoArquivo"), "/dados");
    EXPECT_EQ(ReadFileBytes(s.dir / "Config.xml"), configBytes); // unchanged, not rewritten

    // After the batch, a single post writes at once again.
    t.Edit();
    t.SetString("Descricao", "depois");
    t.Post();
    s.Reopen();
    s->Trabalhos().Locate("IDTrabalho", 2);
    EXPECT_EQ(s->Trabalhos().AsString("Descricao"), "depois");
}

TEST(Batch, ABatchLeftByAnExceptionStillWritesWhatWasPosted) {
    OpenStore s;
    try {
        JobStore::Lote lote(*s.store);
        s.AddJob("postado", Day(1));
        throw std::runtime_error("falha no meio");
    } catch (const std::runtime_error &) {
    }
    s.Reopen();
    EXPECT_EQ(s->Trabalhos().RecordCount(), 1);
}

} // namespace
} // namespace tarvo::store::testing
