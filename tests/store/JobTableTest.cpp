// The rules of the three tables: new-row defaults, identifiers, the detail link, the settings tie, states and
// their notifications, the orders, conversions.
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvo::store::testing {
namespace {

// Walks the table from First until Eof, so it moves the current row and leaves it past the last
// row; the identifiers come out in whichever order is active, next-run or physical.
std::vector<int32_t> Ids(Table &t) {
    std::vector<int32_t> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.push_back(t.AsInteger("IDTrabalho"));
    return ids;
}

// Same walk as Ids but for any field read as text, so the table's current row is moved here too.
std::vector<std::string> Column(Table &t, const std::string &field) {
    std::vector<std::string> out;
    for (t.First(); !t.Eof(); t.Next())
        out.push_back(t.AsString(field));
    return out;
}

TEST(JobTable, NewJobGetsTheDefaults) {
    OpenStore s;
    Table &t = s->Trabalhos();
    t.Insert();
    EXPECT_EQ(t.State(), TableState::Insert);
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 1);
    EXPECT_EQ(t.AsDateTime("DataProxBak"), s.clock.now);
    // The default step is a TDateTime fraction of a day: 1/24 is one hour, which reads back as
    // text "01:00:00".
    EXPECT_DOUBLE_EQ(t.AsDateTime("Freq_TimeStep"), 1.0 / 24);
    EXPECT_EQ(t.AsString("Freq_TimeStep"), "01:00:00");
    EXPECT_EQ(t.AsInteger("Freq_TypeIndex"), 0);
    EXPECT_EQ(t.AsInteger("Freq_Count"), 1);
    EXPECT_EQ(t.AsString("Freq_Unidade"), "Dia(s)");
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 12);
    // These fields start null rather than with a stored value; the streamed field name tells which
    // one failed.
    for (const char *empty : {"Descricao", "DataUltimoBak", "ArquivoSaida", "BeforeEvent_Aguard", "AfterEvent_Aguard",
                              "BurnDuplicate", "FileAttrib_Week"})
        EXPECT_TRUE(t.IsNull(empty)) << empty;
    // Empty fields read as the zero of their type.
    EXPECT_EQ(t.AsDateTime("DataUltimoBak"), 0.0);
    // A null boolean reads false and, on the next line, a null text reads as the empty string.
    EXPECT_FALSE(t.AsBoolean("BurnDuplicate"));
    EXPECT_EQ(t.AsString("Descricao"), "");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(JobTable, IdentifiersFollowTheLargestAndAreReusedAfterItsDeletion) {
    OpenStore s;
    Table &t = s->Trabalhos();
    // The identifiers are set by hand with a gap, so the default for the next insert comes from
    // the largest, 5, giving 6 rather than 4.
    for (int32_t id : {1, 2, 5}) {
        t.Insert();
        t.SetInteger("IDTrabalho", id);
        t.Post();
    }
    EXPECT_EQ(s->MaiorIdTrabalho(), 5);
    t.Insert();
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 6);
    t.Post();
    // The entry is tied to the current job, 6, because the detail follows the selected job.
    s->AdicionarEntrada("/dados/deixado", true, true, false);
    ASSERT_EQ(s->Arquivos().RecordCount(), 1);

    // Deleting the job 6 leaves its entry behind; the next new job gets 6 again and shows it.
    ASSERT_TRUE(t.Locate("IDTrabalho", 6));
    // Deleting the job hides its entry from the detail (count 0) without removing it from the
    // store, as the check on the next insert shows.
    t.Delete();
    EXPECT_EQ(s->Arquivos().RecordCount(), 0);
    // With 6 gone the largest is 5 again, so the new row takes 6 and the old entry for 6 shows up
    // in the detail.
    t.Insert();
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 6);
    EXPECT_EQ(Column(s->Arquivos(), "CaminhoArquivo"), std::vector<std::string>{"/dados/deixado"});
}

TEST(JobTable, DuplicateIdentifierIsRefusedAndTheRowStaysInEdit) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    Table &t = s->Trabalhos();
    // Setting a row's own identifier is accepted, so this post fails only because the current row
    // is b (2) and 1 already belongs to a.
    t.Edit();
    t.SetInteger("IDTrabalho", 1);
    EXPECT_THROW(t.Post(), StoreError);
    EXPECT_EQ(t.State(), TableState::Edit);
    t.Cancel();
    // Cancel brings back 2, and the rows read in next-run order: a (Day 1) before b (Day 2).
    EXPECT_EQ(Ids(t), (std::vector<int32_t>{1, 2}));
}

TEST(JobTable, EscolherDestinoNamesAnUnnamedJobAndDoesNotPost) {
    OpenStore s;
    Table &t = s->Trabalhos();
    s.AddJob("", Day(1));
    s.AddJob("Meu trabalho", Day(2));

    t.First();
    // std::nullopt stands for a cancelled dialog: false is returned and the table stays in Browse.
    EXPECT_FALSE(s->EscolherDestino(std::nullopt)); // the dialog was cancelled
    EXPECT_EQ(t.State(), TableState::Browse);

    // A chosen path puts the row in Edit and writes ArquivoSaida; the empty description is filled
    // with "Trabalho de Backup #" and the job's identifier, 1. Nothing is posted.
    EXPECT_TRUE(s->EscolherDestino("/backups/a.zip"));
    EXPECT_EQ(t.State(), TableState::Edit);
    EXPECT_EQ(t.AsString("ArquivoSaida"), "/backups/a.zip");
    EXPECT_EQ(t.AsString("Descricao"), "Trabalho de Backup #1");
    t.Post();

    t.Next();
    // This job already has a name, so only the destination changes; the Cancel below drops it
    // again.
    EXPECT_TRUE(s->EscolherDestino("/backups/b.zip"));
    EXPECT_EQ(t.AsString("Descricao"), "Meu trabalho");
    t.Cancel();
    EXPECT_TRUE(t.IsNull("ArquivoSaida"));
}

TEST(JobTable, NovoTrabalhoIsPostedOnlyWithADestination) {
    OpenStore s;
    Table &t = s->Trabalhos();
    s.AddJob("Primeiro", Day(1));
    int perguntas = 0;

    // Cancelled, or a dialog that fails: no job, and no identifier used up.
    EXPECT_FALSE(s->NovoTrabalho([&]() -> std::optional<std::string> {
        ++perguntas;
        EXPECT_EQ(t.State(), TableState::Insert); // asked while the new row is there
        return std::nullopt;
    }));
    // An exception from the dialog reaches the caller and the new row is dropped too; this lambda
    // does not count, so perguntas stays 1.
    EXPECT_THROW(s->NovoTrabalho([]() -> std::optional<std::string> { throw std::runtime_error("sem tela"); }),
                 std::runtime_error);
    EXPECT_EQ(perguntas, 1);
    EXPECT_EQ(t.State(), TableState::Browse);
    // Neither failed attempt used up an identifier: only job 1 exists, and the next success gets
    // 2.
    EXPECT_EQ(Ids(t), (std::vector<int32_t>{1}));

    EXPECT_TRUE(s->NovoTrabalho([] { return std::optional<std::string>("/backups/dados.zip"); }));
    EXPECT_EQ(t.State(), TableState::Browse);
    // The new job's next run defaults to the clock's now, which sorts ahead of job 1's Day(1).
    EXPECT_EQ(Ids(t), (std::vector<int32_t>{2, 1})); // due now, before the first
    ASSERT_TRUE(t.Locate("IDTrabalho", 2));
    EXPECT_EQ(t.AsString("Descricao"), "Trabalho de Backup #2");
    EXPECT_EQ(t.AsString("ArquivoSaida"), "/backups/dados.zip");
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 12);
}

TEST(JobTable, MaximoKeepsEveryArchiveWithoutPosting) {
    OpenStore s;
    Table &t = s->Trabalhos();
    s.AddJob("Trabalho", Day(1));
    t.First();
    // Sets FileMaxCount to 1000000000 and leaves the row in Edit without posting, so Cancel
    // restores the default 12.
    s->ManterTodosArquivos();
    EXPECT_EQ(t.State(), TableState::Edit);
    EXPECT_TRUE(t.Editing());
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 1000000000);
    t.Cancel();
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 12);
    EXPECT_FALSE(t.Editing());

    // A job being inserted stays an insert.
    t.Insert();
    EXPECT_TRUE(t.HasRow());
    // On a row being inserted the same call keeps the Insert state instead of switching to Edit.
    s->ManterTodosArquivos();
    EXPECT_EQ(t.State(), TableState::Insert);
    t.Cancel();
}

TEST(JobTable, AfterEventAguardReadsTextAsBoolean) {
    OpenStore s;
    Table &t = s->Trabalhos();
    t.Insert();
    // Only the listed true forms read true; a leading space, an empty text or any other word reads
    // false.
    const std::pair<const char *, bool> cases[] = {{"T", true},    {"True", true},   {"yes", true}, {"Y", true},
                                                   {"t", true},    {"False", false}, {"0", false},  {"", false},
                                                   {"nao", false}, {" True", false}};
    for (const auto &[text, expected] : cases) {
        t.SetString("AfterEvent_Aguard", text);
        EXPECT_EQ(LerAguardarApos(t), expected) << '"' << text << '"';
    }
    t.SetBoolean("AfterEvent_Aguard", true); // the check box writes "True"/"False"
    EXPECT_EQ(t.AsString("AfterEvent_Aguard"), "True");
    t.SetBoolean("AfterEvent_Aguard", false);
    EXPECT_EQ(t.AsString("AfterEvent_Aguard"), "False");
}

TEST(JobTable, NextRunOrderWithTiesInOrderOfAdditionAndPhysicalOrderOnRequest) {
    OpenStore s;
    s.AddJob("c", Day(3));
    s.AddJob("a1", Day(1));
    s.AddJob("b", Day(2));
    s.AddJob("a2", Day(1));
    Table &t = s->Trabalhos();
    // a1 and a2 share Day(1) and stay in the order they were added.
    EXPECT_EQ(Column(t, "Descricao"), (std::vector<std::string>{"a1", "a2", "b", "c"}));

    // Rewriting every DataProxBak in physical order visits each row once.
    s->UsarOrdemFisica(true);
    // Physical order is the order of addition, and posting a new DataProxBak does not move a row
    // in it, so the loop visits each row once; in next-run order a posted row could jump ahead or
    // behind the cursor.
    EXPECT_EQ(Column(t, "Descricao"), (std::vector<std::string>{"c", "a1", "b", "a2"}));
    int visited = 0;
    for (t.First(); !t.Eof(); t.Next(), ++visited) {
        t.Edit();
        // visited counts 0 to 3, giving c Day 20, a1 Day 19, b Day 18 and a2 Day 17, hence a2, b,
        // a1, c afterwards.
        t.SetDateTime("DataProxBak", Day(20 - visited));
        t.Post();
    }
    EXPECT_EQ(visited, 4);
    s->UsarOrdemFisica(false);
    EXPECT_EQ(Column(t, "Descricao"), (std::vector<std::string>{"a2", "b", "a1", "c"}));
}

TEST(JobTable, CurrentRowFollowsAPostedRowToItsNewPlace) {
    OpenStore s;
    s.AddJob("a", Day(1));
    s.AddJob("b", Day(2));
    Table &t = s->Trabalhos();
    t.First();
    t.Edit();
    t.SetDateTime("DataProxBak", Day(9));
    // Job a moves behind b (Day 9 after Day 2) and stays current, so the next step finds Eof.
    t.Post();
    EXPECT_EQ(t.AsString("Descricao"), "a");
    t.Next();
    EXPECT_TRUE(t.Eof());
}

TEST(FileEntries, DetailFollowsTheSelectedJob) {
    OpenStore s;
    Table &jobs = s->Trabalhos();
    Table &files = s->Arquivos();
    s.AddJob("um", Day(1));
    s.AddJob("dois", Day(2));

    ASSERT_TRUE(jobs.Locate("IDTrabalho", 1));
    // With the last flag set an entry gets a Mascara ("*.*" for the first and "[Wizard]" for the
    // second below); with it clear, Mascara stays null.
    s->AdicionarEntrada("/um/a", true, true, true);
    s->AdicionarEntrada("/um/b.txt", false, false, true);
    ASSERT_TRUE(jobs.Locate("IDTrabalho", 2));
    // Selecting job 2 shows none of job 1's entries; an entry added now takes identifier 2.
    EXPECT_TRUE(files.IsEmpty());
    s->AdicionarEntrada("/dois/c", false, false, false);
    EXPECT_EQ(files.AsInteger("IDTrabalho"), 2);
    EXPECT_TRUE(files.IsNull("Mascara"));

    jobs.First();
    EXPECT_EQ(Column(files, "CaminhoArquivo"), (std::vector<std::string>{"/um/a", "/um/b.txt"}));
    EXPECT_EQ(Column(files, "Mascara"), (std::vector<std::string>{"*.*", "[Wizard]"}));
    files.First();
    EXPECT_TRUE(files.AsBoolean("isPasta"));
    EXPECT_TRUE(files.AsBoolean("SubPastas"));
    EXPECT_TRUE(files.IsNull("Progresso"));
    jobs.Next();
    EXPECT_EQ(Column(files, "CaminhoArquivo"), std::vector<std::string>{"/dois/c"});
    EXPECT_EQ(files.RecordCount(), 1);
}

TEST(Settings, FirstEditInsertsThenPortsAreDefaultedAtTheNextEdit) {
    OpenStore s;
    Table &c = s->Config();
    // With no saved settings row, Edit starts an insert, and the ports are still null.
    c.Edit();
    EXPECT_EQ(c.State(), TableState::Insert);
    EXPECT_TRUE(c.IsNull("smtpPorta"));
    c.SetString("smtpHost", "smtp.exemplo");
    c.Post();
    // Editing the saved row fills the ports: smtp 25 and ftp 21, the latter kept as text that also
    // reads as an integer.
    c.Edit();
    EXPECT_EQ(c.State(), TableState::Edit);
    EXPECT_EQ(c.AsInteger("smtpPorta"), 25);
    EXPECT_EQ(c.AsString("ftpPorta"), "21");
    EXPECT_EQ(c.AsInteger("ftpPorta"), 21);
    c.Post();
    EXPECT_EQ(c.RecordCount(), 1);
}

TEST(Settings, EntryLimitsCutTypedValuesByCharacters) {
    OpenStore s;
    Table &c = s->Config();
    c.Edit();
    c.SetString("smtpSenha", std::string(40, 'x'));
    EXPECT_EQ(c.AsString("smtpSenha"), std::string(30, 'x'));
    // ftpPorta keeps at most 3 characters, so "21000" becomes "210".
    c.SetString("ftpPorta", "21000");
    EXPECT_EQ(c.AsString("ftpPorta"), "210");
    // The cut counts characters, not bytes, so each accented letter counts as one.
    c.SetString("ftpHostDir", "pasta/ção/ção/ção/ção/ção"); // 20 characters kept, accents counted once
    EXPECT_EQ(c.AsString("ftpHostDir"), "pasta/ção/ção/ção/çã");
    c.SetInteger("ftpPorta", 21);
    EXPECT_EQ(c.AsString("ftpPorta"), "21");
    c.Post();
}

TEST(Settings, TieEndsAPendingSettingsEditWhenTheJobTableActs) {
    OpenStore s;
    Table &c = s->Config();
    Table &jobs = s->Trabalhos();
    c.Edit();
    c.SetString("smtpHost", "a");
    c.Post();

    // Because the port defaults were applied, the row counts as changed, and the Insert on the job
    // table posts it, keeping "b".
    c.Edit(); // applies the port defaults, so the row counts as changed
    c.SetString("smtpHost", "b");
    jobs.Insert();
    EXPECT_EQ(c.State(), TableState::Browse);
    EXPECT_EQ(c.AsString("smtpHost"), "b");
    jobs.Post();

    // An edit that changed nothing is cancelled by a move of the job table.
    c.Edit();
    c.Cancel();
    c.Edit();
    ASSERT_EQ(c.State(), TableState::Edit);
    jobs.First();
    EXPECT_EQ(c.State(), TableState::Browse);
}

TEST(States, EveryChangeIsReportedAndEmEdicaoFollows) {
    OpenStore s;
    std::vector<std::pair<Table *, TableState>> seen;
    // The store listener hears every table, the second only the job table, so only the first sees
    // the Arquivos insert and post.
    Subscription all = s->Listen([&](Table &t, TableEvent e) {
        if (e == TableEvent::StateChanged)
            seen.emplace_back(&t, t.State());
    });
    std::vector<TableState> own;
    Subscription jobsOnly = s->Trabalhos().Listen([&](Table &t, TableEvent e) {
        if (e == TableEvent::StateChanged)
            own.push_back(t.State());
    });

    Table &jobs = s->Trabalhos();
    jobs.Insert();
    EXPECT_TRUE(s->EmEdicao());
    jobs.Post();
    EXPECT_FALSE(s->EmEdicao());
    jobs.Edit();
    jobs.Cancel();
    s->AdicionarEntrada("/x", false, false, false);

    const std::vector<std::pair<Table *, TableState>> expected{
        {&jobs, TableState::Insert}, {&jobs, TableState::Browse},          {&jobs, TableState::Edit},
        {&jobs, TableState::Browse}, {&s->Arquivos(), TableState::Insert}, {&s->Arquivos(), TableState::Browse},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(own,
              (std::vector<TableState>{TableState::Insert, TableState::Browse, TableState::Edit, TableState::Browse}));
}

TEST(States, EditingRulesOfTheTable) {
    OpenStore s;
    Table &jobs = s->Trabalhos();
    // In Browse a write needs Edit first, and Delete on an empty table is refused.
    EXPECT_THROW(jobs.SetString("Descricao", "x"), StoreError); // browse: Edit first
    EXPECT_THROW(jobs.Delete(), StoreError);                    // empty table
    // As with the settings, Edit on an empty table starts an insert.
    jobs.Edit();                                                // empty: starts an insert
    EXPECT_EQ(jobs.State(), TableState::Insert);
    jobs.Cancel();
    EXPECT_TRUE(jobs.IsEmpty());
    EXPECT_TRUE(jobs.Eof());
    EXPECT_THROW(jobs.AsString("NaoExiste"), StoreError);

    // Moving posts a pending change of the table itself.
    s.AddJob("a", Day(1));
    jobs.Edit();
    jobs.SetString("Descricao", "b");
    // Moving posts the pending edit, so the new description is kept.
    jobs.First();
    EXPECT_EQ(jobs.State(), TableState::Browse);
    EXPECT_EQ(jobs.AsString("Descricao"), "b");
}

TEST(Conversions, WhatTheProgramReliesOnAndTheErrors) {
    OpenStore s;
    Table &jobs = s->Trabalhos();
    jobs.Insert();
    jobs.SetString("Freq_Count", "7"); // text into integer: decimal
    EXPECT_EQ(jobs.AsInteger("Freq_Count"), 7);
    jobs.SetInteger("Descricao", 42); // integer into text: digits
    EXPECT_EQ(jobs.AsString("Descricao"), "42");
    // Text goes into a time field in the long time format: 2 h 30 min is 2.5/24 of a day.
    jobs.SetString("Freq_TimeStep", "02:30:00"); // text into time: long time format
    EXPECT_DOUBLE_EQ(jobs.AsDateTime("Freq_TimeStep"), 2.5 / 24);

    // A known value before the failing writes shows that a refused conversion leaves the field and
    // the Insert state as they were.
    jobs.SetInteger("Freq_Count", 3);
    try {
        jobs.SetString("Freq_Count", "três");
        ADD_FAILURE() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_NE(std::string(e.what()).find("'três' is not a valid integer value"), std::string::npos) << e.what();
    }
    EXPECT_EQ(jobs.AsInteger("Freq_Count"), 3);
    EXPECT_THROW(jobs.SetString("Freq_TimeStep", "uma hora"), ConversionError);
    EXPECT_DOUBLE_EQ(jobs.AsDateTime("Freq_TimeStep"), 2.5 / 24);
    // The number is outside the 32-bit integer range, so it is refused like a non-number.
    EXPECT_THROW(jobs.SetString("Freq_Count", "99999999999"), ConversionError);
    EXPECT_EQ(jobs.State(), TableState::Insert);

    // Date-times keep the millisecond; a time keeps only the time of day.
    jobs.SetDateTime("DataProxBak", platform::EncodeDateTime({2024, 3, 15, 14, 0, 5, 250}) + 0.2 / platform::kMsPerDay);
    EXPECT_EQ(platform::DecodeDateTime(jobs.AsDateTime("DataProxBak")).millisecond, 250);
    // A time field drops the date: 06:00 is stored as 0.25 of a day.
    jobs.SetDateTime("Freq_TimeStep", platform::EncodeDateTime({2024, 3, 15, 6, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(jobs.AsDateTime("Freq_TimeStep"), 0.25);
    // Writing an empty string makes the field null.
    jobs.SetString("Descricao", "");
    EXPECT_TRUE(jobs.IsNull("Descricao"));
}

} // namespace
} // namespace tarvo::store::testing
