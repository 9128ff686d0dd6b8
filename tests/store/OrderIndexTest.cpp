// The job table's orders, the unique identifier and the detail range after many mixed changes, checked against
// a plain model: the physical order is the order of addition, the next-run order is that order stably sorted
// by DataProxBak, the detail shows the current job's entries in the order they were added.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace tarvo::store::testing {
namespace {

struct ModelJob {
    int32_t id;
    platform::TDateTime proxima;
};

std::vector<int32_t> Ids(Table &t) {
    std::vector<int32_t> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.push_back(t.AsInteger("IDTrabalho"));
    return ids;
}

TEST(OrderIndex, ManyMixedChangesKeepTheOrdersTheKeyAndTheDetail) {
    OpenStore s;
    Table &t = s->Trabalhos();
    std::vector<ModelJob> model; // physical order
    std::map<int32_t, std::vector<std::string>> entries;
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    bool physical = false;

    for (int step = 0; step < 400; ++step) {
        const int op = model.empty() ? 0 : pick(6);
        const platform::TDateTime date = Day(1 + pick(4), pick(3)); // few values: many ties
        if (op == 0 || op == 1) {
            t.Insert();
            const int32_t id = t.AsInteger("IDTrabalho");
            t.SetDateTime("DataProxBak", date);
            t.Post();
            ASSERT_EQ(t.AsInteger("IDTrabalho"), id); // the posted row is current
            model.push_back({id, date});
        } else if (op == 2) {
            ModelJob &job = model[static_cast<size_t>(pick(static_cast<int>(model.size())))];
            ASSERT_TRUE(t.Locate("IDTrabalho", job.id));
            t.Edit();
            t.SetDateTime("DataProxBak", date);
            t.Post();
            ASSERT_EQ(t.AsInteger("IDTrabalho"), job.id);
            job.proxima = date;
        } else if (op == 3) {
            const size_t i = static_cast<size_t>(pick(static_cast<int>(model.size())));
            ASSERT_TRUE(t.Locate("IDTrabalho", model[i].id));
            t.Delete();
            // Its entries stay in Files.xml (a job that takes the identifier again shows them).
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (op == 4) {
            const ModelJob &job = model[static_cast<size_t>(pick(static_cast<int>(model.size())))];
            ASSERT_TRUE(t.Locate("IDTrabalho", job.id));
            const std::string path = "/dados/" + std::to_string(step);
            s->AdicionarEntrada(path, true, false, false);
            entries[job.id].push_back(path);
            // Taking another job's identifier is refused; keeping its own is not.
            const ModelJob &other = model[static_cast<size_t>(pick(static_cast<int>(model.size())))];
            t.Edit();
            t.SetInteger("IDTrabalho", other.id);
            if (other.id != job.id) {
                EXPECT_THROW(t.Post(), StoreError);
                t.Cancel();
            } else {
                t.Post();
            }
        } else {
            physical = !physical;
            s->UsarOrdemFisica(physical);
        }

        std::vector<ModelJob> expected = model;
        if (!physical)
            std::stable_sort(expected.begin(), expected.end(), [](const ModelJob &a, const ModelJob &b) {
                return platform::ToMilliseconds(a.proxima) < platform::ToMilliseconds(b.proxima);
            });
        std::vector<int32_t> expectedIds;
        for (const ModelJob &job : expected)
            expectedIds.push_back(job.id);
        ASSERT_EQ(Ids(t), expectedIds) << "step " << step;
    }
    for (const ModelJob &job : model) {
        ASSERT_TRUE(t.Locate("IDTrabalho", job.id));
        std::vector<std::string> shown;
        Table &a = s->Arquivos();
        for (a.First(); !a.Eof(); a.Next())
            shown.push_back(a.AsString("CaminhoArquivo"));
        EXPECT_EQ(shown, entries[job.id]) << job.id;
    }
    // The same after the files were read back.
    s.Reopen();
    s->UsarOrdemFisica(true);
    std::vector<int32_t> physicalIds;
    for (const ModelJob &job : model)
        physicalIds.push_back(job.id);
    EXPECT_EQ(Ids(s->Trabalhos()), physicalIds);
}

} // namespace
} // namespace tarvo::store::testing
