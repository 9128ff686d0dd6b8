// What a grid needs from the tables: reading any row by identity without moving the current row, identities
// that survive re-ordering, going back to a row by identity, and several listeners that come and go.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::store::testing {
namespace {

// Every notice of one table or of the whole store, in order.
struct Recorder {
    std::vector<std::pair<Table *, TableEvent>> events;
    auto Listener() {
        return [this](Table &t, TableEvent e) { events.emplace_back(&t, e); };
    }
};

std::vector<std::string> Painted(const Table &t, const std::string &field) {
    std::vector<std::string> out;
    for (int i = 0; i < t.RecordCount(); ++i)
        out.push_back(t.AsStringAt(t.RowAt(i), field));
    return out;
}

TEST(GridReads, AnyRowIsReadWithoutMovingOrNotifying) {
    OpenStore s;
    s.AddJob("c", Day(3));
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    Table &jobs = s->Trabalhos();
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 3)); // "b"
    const RowId selected = jobs.CurrentRow();

    Recorder seen;
    Subscription sub = s->Listen(seen.Listener());
    EXPECT_EQ(Painted(jobs, "Descricao"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(jobs.AsIntegerAt(jobs.RowAt(0), "IDTrabalho"), 2);
    EXPECT_EQ(jobs.AsDateTimeAt(jobs.RowAt(2), "DataProxBak"), Day(3));
    EXPECT_EQ(jobs.AsStringAt(jobs.RowAt(0), "Freq_Unidade"), "Dia(s)");
    EXPECT_FALSE(jobs.AsBooleanAt(jobs.RowAt(0), "AfterEvent_Aguard"));
    EXPECT_TRUE(jobs.IsNullAt(jobs.RowAt(0), "ArquivoSaida"));
    EXPECT_EQ(jobs.CurrentRow(), selected);
    EXPECT_EQ(jobs.AsString("Descricao"), "b");
    EXPECT_TRUE(seen.events.empty());

    // Outside the rows: no id; an unknown id is an error, not row zero.
    EXPECT_EQ(jobs.RowAt(-1), kNoRow);
    EXPECT_EQ(jobs.RowAt(3), kNoRow);
    EXPECT_THROW(jobs.AsStringAt(kNoRow, "Descricao"), StoreError);
    EXPECT_THROW(jobs.AsStringAt(selected, "NaoExiste"), StoreError);
}

TEST(GridReads, TheRowBeingEditedShowsItsPendingValuesAndAnInsertHasNoIdYet) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    Table &jobs = s->Trabalhos();
    jobs.First();
    const RowId a = jobs.CurrentRow();
    const RowId b = jobs.RowAt(1);
    jobs.Edit();
    jobs.SetString("Descricao", "a2");
    EXPECT_EQ(jobs.AsStringAt(a, "Descricao"), "a2");
    EXPECT_EQ(jobs.AsStringAt(b, "Descricao"), "b");
    jobs.Cancel();
    EXPECT_EQ(jobs.AsStringAt(a, "Descricao"), "a");

    // A new job neither moves the selection (its new id is found without moving) nor loses it on cancel.
    jobs.Insert();
    EXPECT_EQ(jobs.CurrentRow(), kNoRow);
    EXPECT_EQ(jobs.RecordCount(), 2);
    jobs.Cancel();
    EXPECT_EQ(jobs.CurrentRow(), a);
    jobs.Insert();
    jobs.SetString("Descricao", "novo");
    jobs.Post();
    const RowId novo = jobs.CurrentRow();
    EXPECT_NE(novo, kNoRow);
    EXPECT_NE(novo, a);
    EXPECT_NE(novo, b);
    EXPECT_EQ(jobs.AsStringAt(novo, "Descricao"), "novo");
}

TEST(GridReads, IdentitySurvivesReorderingAndTheGridGoesBackToItsRow) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    s.AddJob("c", Day(3));
    Table &jobs = s->Trabalhos();
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 1));
    const RowId a = jobs.CurrentRow();
    const RowId c = jobs.RowAt(2);
    EXPECT_EQ(jobs.IndexOfRow(a), 0);

    // A reschedule rewrites every next run in physical order: "a" goes last, "c" first.
    s->UsarOrdemFisica(true);
    const platform::TDateTime novas[] = {Day(9), Day(5), Day(4)};
    int i = 0;
    for (jobs.First(); !jobs.Eof(); jobs.Next()) {
        jobs.Edit();
        jobs.SetDateTime("DataProxBak", novas[i++]);
        jobs.Post();
    }
    s->UsarOrdemFisica(false);

    EXPECT_EQ(Painted(jobs, "Descricao"), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(jobs.IndexOfRow(a), 2);
    EXPECT_EQ(jobs.IndexOfRow(c), 0);
    ASSERT_TRUE(jobs.GoToRow(a));
    EXPECT_EQ(jobs.AsString("Descricao"), "a");
    EXPECT_EQ(jobs.CurrentRow(), a);

    // A deleted row is gone for good: its id is not found and never given again.
    jobs.Delete();
    EXPECT_EQ(jobs.IndexOfRow(a), -1);
    EXPECT_FALSE(jobs.GoToRow(a));
    EXPECT_THROW(jobs.AsStringAt(a, "Descricao"), StoreError);
    s.AddJob("d", Day(6));
    for (int k = 0; k < jobs.RecordCount(); ++k)
        EXPECT_NE(jobs.RowAt(k), a);
}

TEST(GridReads, GoingToARowPostsThePendingEditAndStaysPutWhenTheRowIsOutOfRange) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s->AdicionarEntrada("/a1", false, false, false);
    s.AddJob("b", Day(2));
    s->AdicionarEntrada("/b1", false, false, false);
    s->AdicionarEntrada("/b2", false, false, false);
    Table &jobs = s->Trabalhos();
    Table &files = s->Arquivos();
    EXPECT_EQ(Painted(files, "CaminhoArquivo"), (std::vector<std::string>{"/b1", "/b2"}));
    const RowId b1 = files.RowAt(0);

    ASSERT_TRUE(jobs.Locate("IDTrabalho", 1));
    EXPECT_EQ(Painted(files, "CaminhoArquivo"), (std::vector<std::string>{"/a1"}));
    const RowId a1 = files.CurrentRow();
    EXPECT_EQ(files.IndexOfRow(b1), -1);
    EXPECT_EQ(files.AsStringAt(b1, "CaminhoArquivo"), "/b1"); // hidden rows still read
    EXPECT_FALSE(files.GoToRow(b1));
    EXPECT_EQ(files.CurrentRow(), a1);

    const RowId a = jobs.CurrentRow();
    const RowId b = jobs.RowAt(1);
    jobs.Edit();
    jobs.SetString("Descricao", "a2");
    ASSERT_TRUE(jobs.GoToRow(b));
    EXPECT_EQ(jobs.State(), TableState::Browse);
    EXPECT_EQ(jobs.AsStringAt(a, "Descricao"), "a2");
    EXPECT_EQ(Painted(files, "CaminhoArquivo"), (std::vector<std::string>{"/b1", "/b2"}));
}

TEST(Listeners, SeveralListenersEachUntilTheirSubscriptionEnds) {
    OpenStore s;
    Table &jobs = s->Trabalhos();
    Recorder store, table;
    Subscription toStore = s->Listen(store.Listener());
    auto toTable = std::make_unique<Subscription>(jobs.Listen(table.Listener()));

    s.AddJob("a", Day(1));
    using E = TableEvent;
    auto kinds = [](const Recorder &r, Table *only) {
        std::vector<E> out;
        for (const auto &[t, e] : r.events)
            if (t == only)
                out.push_back(e);
        return out;
    };
    const std::vector<E> jobsSeen = kinds(table, &jobs);
    ASSERT_GE(jobsSeen.size(), 4u);
    EXPECT_EQ(jobsSeen.front(), E::StateChanged);
    EXPECT_EQ(std::vector<E>(jobsSeen.end() - 3, jobsSeen.end()),
              (std::vector<E>{E::StateChanged, E::CurrentChanged, E::RowsChanged}));
    EXPECT_EQ(kinds(store, &jobs), jobsSeen); // the store relays the same notices

    // The store relays the other tables too; a table's own listener hears only its table.
    s->AdicionarEntrada("/x", false, false, false);
    EXPECT_FALSE(kinds(store, &s->Arquivos()).empty());
    EXPECT_TRUE(kinds(table, &s->Arquivos()).empty());

    // Insert (defaults and typed values are current-row changes), then the post: state, current row, rows.
    // Ending one subscription leaves the other.
    toTable.reset();
    table.events.clear();
    store.events.clear();
    jobs.First();
    EXPECT_TRUE(table.events.empty());
    EXPECT_EQ(kinds(store, &jobs), std::vector<E>{E::CurrentChanged});
}

TEST(Listeners, ReorderingAndReopeningAreRowChanges) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    Table &jobs = s->Trabalhos();
    Recorder seen;
    Subscription sub = jobs.Listen(seen.Listener());

    s->UsarOrdemFisica(true);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].second, TableEvent::RowsChanged);

    seen.events.clear();
    s->AbrirArquivosDados(true);
    bool rows = false;
    for (const auto &[t, e] : seen.events)
        rows = rows || e == TableEvent::RowsChanged;
    EXPECT_TRUE(rows);
    EXPECT_EQ(jobs.RecordCount(), 2);
}

TEST(Listeners, ListenersMayComeAndGoWhileBeingCalled) {
    OpenStore s;
    Table &jobs = s->Trabalhos();
    int first = 0, second = 0, late = 0;
    Subscription secondSub;
    Subscription lateSub;
    Subscription firstSub = jobs.Listen([&](Table &, TableEvent) {
        ++first;
        secondSub.Reset(); // the second is not called again, not even for this notice
        if (!lateSub.Active())
            lateSub = jobs.Listen([&](Table &, TableEvent) { ++late; });
    });
    secondSub = jobs.Listen([&](Table &, TableEvent) { ++second; });

    jobs.Insert(); // StateChanged, then more notices
    EXPECT_EQ(second, 0);
    EXPECT_GT(first, 1);
    EXPECT_EQ(late, first - 1); // from the notice after it subscribed
    jobs.Cancel();
}

TEST(Listeners, ASubscriptionMayOutliveTheStoreAndTheStoresEndTellsNobody) {
    Subscription left;
    int calls = 0;
    {
        OpenStore s;
        s.AddJob("a", Day(1));
        left = s->Listen([&](Table &, TableEvent) { ++calls; });
        s->Trabalhos().Edit();
        s->Trabalhos().SetString("Descricao", "b");
        calls = 0;
    } // closing writes the tables and discards the edit without telling
    EXPECT_EQ(calls, 0);
    left.Reset(); // the store is gone: nothing to do, no crash
    EXPECT_FALSE(left.Active());
}

} // namespace
} // namespace tarvo::store::testing
