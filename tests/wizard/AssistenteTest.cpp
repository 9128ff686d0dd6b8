// The wizard's logic without a window: the jobs it creates for Kelt and Ordane, its schedule choices, the
// folder check, and what Cancelar, the close button and the start-up rule leave behind.
#include "ApoioAssistente.h"

#include "platform/Autostart.h"
#include "run/DumpOrdane.h"
#include "store/FieldLists.h"
#include "wizard/TextosAssistente.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace tarvo;
using tarvo::testing::AmbienteAssistente;
using tarvo::testing::AteOFim;
using wizard::Pagina;
using wizard::Produto;
using wizard::TipoAgenda;

namespace {

// One row of the file-entries table: its path, whether it is a folder, whether subfolders are
// included, and the mask. The defaulted == lets whole vectors of rows be compared.
struct Entrada {
    std::string caminho;
    bool pasta, subpastas;
    std::string mascara;
    bool operator==(const Entrada &) const = default;
};
// Prints an entry in gtest failure messages, with the two flags shown as digits.
std::ostream &operator<<(std::ostream &os, const Entrada &e) {
    return os << e.caminho << " " << e.pasta << e.subpastas << " " << e.mascara;
}

// Moves through the Arquivos table from First until Eof and copies each row's four fields, in the
// order the table yields them.
std::vector<Entrada> EntradasDoAtual(store::JobStore &s) {
    std::vector<Entrada> entradas;
    auto &a = s.Arquivos();
    for (a.First(); !a.Eof(); a.Next())
        entradas.push_back(
            {a.AsString("CaminhoArquivo"), a.AsBoolean("isPasta"), a.AsBoolean("SubPastas"), a.AsString("Mascara")});
    return entradas;
}

// Every stored job, every field, as text: "exactly as before" compares these.
std::vector<std::string> Trabalhos(store::JobStore &s) {
    std::vector<std::string> linhas;
    auto &t = s.Trabalhos();
    for (t.First(); !t.Eof(); t.Next()) {
        std::string linha;
        for (const auto &campo : store::CamposTrabalhos())
            linha += campo.name + "=" + t.AsString(campo.name) + ";";
        linhas.push_back(linha);
    }
    return linhas;
}

// Keeps the fake clock's day and sets the given whole hour, with minutes, seconds and milliseconds
// at zero. For example, a clock at 10:30:15 and hora 9 give 09:00:00 of that day.
platform::TDateTime Hoje(const AmbienteAssistente &amb, int hora) {
    auto p = platform::DecodeDateTime(amb.relogio.now);
    return platform::EncodeDateTime({p.year, p.month, p.day, hora, 0, 0, 0});
}

TEST(Assistente, KeltDailyAtNineStoresTheWholeJobAndSwitchesStartWithTheSystemOn) {
    AmbienteAssistente amb;
    const fs::path sistema = amb.dir.path() / "Posto" / "Sistema";
    fs::create_directories(sistema);
    // Start-with-the-system begins off, so the final check shows that finishing turned it on.
    ASSERT_FALSE(platform::IsAutostartEnabled("Tarvo Backup"));
    {
        wizard::Assistente a(amb.Dependencias());
        EXPECT_EQ(a.LegendaHora(), wizard::kLegendaDiario);
        // The daily schedule starts at 09:00.
        EXPECT_EQ(platform::ToMilliseconds(a.Hora()), platform::ToMilliseconds(platform::EncodeTime(9, 0, 0, 0)));
        AteOFim(a, Produto::Kelt, sistema.string(), TipoAgenda::Diario);
        EXPECT_EQ(a.Pasta(), sistema.string()); // as entered
        EXPECT_EQ(a.Descricao(), "Backup Kelt criado por: frentista");
        EXPECT_EQ(a.PaginaAtual(), Pagina::Concluido);
        // On the last page, only Concluir is available.
        EXPECT_FALSE(a.CancelarVisivel());
        EXPECT_FALSE(a.VoltarHabilitado());
        EXPECT_FALSE(a.AvancarHabilitado());
        EXPECT_TRUE(a.ConcluidoHabilitado());
        // The backup folder does not exist until Concluir creates it.
        EXPECT_FALSE(fs::exists(amb.PastaBackup())); // finishing creates it
        a.Concluir();
        EXPECT_TRUE(a.Terminado());
    }
    // These checks run after the wizard is destroyed, so a finished wizard's destruction keeps the
    // job and its effects.
    EXPECT_TRUE(fs::is_directory(amb.PastaBackup()));
    EXPECT_EQ(amb.monitorLigado, 1);
    EXPECT_EQ(amb.itemMenuMarcado, 1);
    EXPECT_TRUE(platform::IsAutostartEnabled("Tarvo Backup"));

    // Reopening reloads the store from its data files, so the checks below see what was written,
    // not rows held in memory.
    amb.Reabrir(); // what the data files hold
    auto &t = amb.store->Trabalhos();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.AsInteger("IDTrabalho"), 1);
    EXPECT_EQ(t.AsString("ArquivoSaida"), (amb.PastaBackup() / "backup-kelt.zip").string());
    EXPECT_EQ(t.AsString("Descricao"), "Backup Kelt criado por: frentista");
    // The daily choice stores type 1 with the unit "Dia(s)" and a count of 1.
    EXPECT_EQ(t.AsInteger("Freq_TypeIndex"), 1);
    EXPECT_EQ(t.AsString("Freq_Unidade"), "Dia(s)");
    EXPECT_EQ(t.AsInteger("Freq_Count"), 1);
    // 3600000 ms is a one-hour step.
    EXPECT_EQ(platform::ToMilliseconds(t.AsDateTime("Freq_TimeStep")), 3600000);
    // The next backup is set to today at 09:00, even though the clock already reads 10:30.
    EXPECT_EQ(platform::ToMilliseconds(t.AsDateTime("DataProxBak")), platform::ToMilliseconds(Hoje(amb, 9)));
    // BurnDuplicate is stored as an explicit false. BeforeEvent_Aguard stays null because this job
    // has no step before archiving.
    EXPECT_FALSE(t.IsNull("BurnDuplicate"));
    EXPECT_FALSE(t.AsBoolean("BurnDuplicate"));
    EXPECT_EQ(t.AsString("BeforeEvent_ExeFile"), "");
    EXPECT_TRUE(t.IsNull("BeforeEvent_Aguard"));
    EXPECT_EQ(t.AsInteger("FileMaxCount"), 12);
    // A single entry covers the whole folder, with subfolders and the "*.*" mask.
    EXPECT_EQ(EntradasDoAtual(*amb.store), (std::vector<Entrada>{{sistema.string(), true, true, "*.*"}}));
    EXPECT_EQ(amb.store->SenhaBanco(1).estado, store::SenhaGuardada::Estado::Nenhuma);
    // Senhas.xml may be missing, but if it exists it holds no row.
    EXPECT_FALSE(fs::exists(amb.dados / "Senhas.xml") &&
                 tarvo::testing::ReadFileBytes(amb.dados / "Senhas.xml").find("<ROW ") != std::string::npos);
}

TEST(Assistente, OrdaneWithLocalhostDumpsBeforeArchivingAndKeepsThePasswordProtected) {
    AmbienteAssistente amb;
    // The ini uses CRLF line ends, a lowercase key (user_name) and a password with a non-ASCII
    // byte.
    const fs::path pasta = amb.PastaOrdane("[Database]\r\nSERVER_NAME=localhost\r\nuser_name=postgres\r\n"
                                           "DATABASE_NAME=ordane\r\nPASSWORD=s\xE9nha;1\r\n");
    {
        wizard::Assistente a(amb.Dependencias());
        AteOFim(a, Produto::Ordane, pasta.string(), TipoAgenda::Diario);
        // For this product, the folder text gains a trailing '/'.
        EXPECT_EQ(a.Pasta(), pasta.string() + "/"); // the folder field ends in '/'
        EXPECT_EQ(a.Descricao(), "Backup Ordane criado por: frentista");
        a.DefinirDescricao("Banco do posto");
        a.DefinirCopiaDisco(true);
        a.Concluir();
    }
    amb.Reabrir();
    auto &t = amb.store->Trabalhos();
    ASSERT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_EQ(t.AsString("ArquivoSaida"), (amb.PastaBackup() / "backup-localhost-ordane.zip").string());
    EXPECT_EQ(t.AsString("Descricao"), "Banco do posto");
    EXPECT_TRUE(t.AsBoolean("BurnDuplicate"));
    // The expected parameters carry an empty password, so the stored dump parameters must hold no
    // password.
    run::TOrdaneParams esperado{"localhost", "postgres", "ordane", ""};
    EXPECT_EQ(t.AsString("BeforeEvent_Param"),
              run::ParametrosDumpOrdane(esperado, t.AsString("BeforeEvent_Param").rfind("-i ", 0) == 0));
    EXPECT_EQ(t.AsString("BeforeEvent_ExeFile"), run::LocalizarPgDump());
    EXPECT_TRUE(t.AsBoolean("BeforeEvent_Aguard"));
    // The dump file comes first, as a single file with the "[Wizard]" mask, followed by the
    // product folder with its subfolders.
    EXPECT_EQ(EntradasDoAtual(*amb.store), (std::vector<Entrada>{{run::ArquivoDumpOrdane(), false, false, "[Wizard]"},
                                                                 {pasta.string() + "/", true, true, "*.*"}}));
    // The dump file lies in the temporary folder that TMPDIR points to.
    EXPECT_EQ(run::ArquivoDumpOrdane(), (amb.dir.path() / "tmp" / "Ordane.backup").string());

    const store::SenhaGuardada senha = amb.store->SenhaBanco(t.AsInteger("IDTrabalho"));
    // SenhaBanco gives the password back in its Aberta state.
    EXPECT_EQ(senha.estado, store::SenhaGuardada::Estado::Aberta);
    EXPECT_EQ(senha.senha, "sénha;1");
    const std::string arquivo = tarvo::testing::ReadFileBytes(amb.dados / "Senhas.xml");
    // Senhas.xml declares the password field as a 255-wide string, yet its bytes do not contain
    // the password's tail.
    EXPECT_NE(arquivo.find("attrname=\"SenhaBanco\" fieldtype=\"string\" WIDTH=\"255\""), std::string::npos) << arquivo;
    EXPECT_EQ(arquivo.find("nha;1"), std::string::npos) << arquivo;
    // The password is neither in the program's environment nor in the job's own fields.
    EXPECT_EQ(std::getenv("PGPASSWORD"), nullptr);
    // Jobs.xml does not contain the password's tail either.
    EXPECT_EQ(tarvo::testing::ReadFileBytes(amb.dados / "Jobs.xml").find("nha;1"), std::string::npos);
}

TEST(Assistente, CronometroEveryThreeHoursIsDueFromTheMomentItWasSet) {
    AmbienteAssistente amb;
    fs::create_directories(amb.dir.path() / "kelt");
    wizard::Assistente a(amb.Dependencias());
    a.AoMostrar();
    a.Avancar();
    a.EscolherProduto(Produto::Kelt);
    a.DefinirPasta((amb.dir.path() / "kelt").string());
    a.Avancar();
    a.EscolherAgenda(TipoAgenda::Cronometro);
    EXPECT_EQ(a.LegendaHora(), wizard::kLegendaCronometro);
    // The timer choice changes the default time to three hours.
    EXPECT_EQ(platform::ToMilliseconds(a.Hora()), 3 * 3600000);
    a.Avancar();
    auto &t = amb.store->Trabalhos();
    // After step 2 the new job is still a pending insert.
    EXPECT_EQ(t.State(), store::TableState::Insert);
    EXPECT_TRUE(t.IsNull("Freq_TimeStep") || t.AsString("Freq_TimeStep") == "01:00:00"); // not yet: step 3 sets it
    // TDateTime counts in days, so 5/1440 of a day adds five minutes.
    amb.relogio.now += 5.0 / 1440; // five minutes on the description page
    a.Avancar();
    EXPECT_EQ(t.AsInteger("Freq_TypeIndex"), 0);
    EXPECT_EQ(t.AsString("Freq_TimeStep"), "03:00:00");
    // The job is due at the moment step 3 ran, five minutes after the wizard started, not at a
    // fixed hour.
    EXPECT_EQ(platform::ToMilliseconds(t.AsDateTime("DataProxBak")), platform::ToMilliseconds(amb.relogio.now));
    a.Concluir();
    // Concluir posts the row and keeps the three-hour step.
    EXPECT_EQ(t.State(), store::TableState::Browse);
    EXPECT_EQ(t.AsString("Freq_TimeStep"), "03:00:00");
}

TEST(Assistente, ChoosingAProductClearsTheFolderAndAvancarWaitsForAValidOne) {
    AmbienteAssistente amb;
    const fs::path ordane = amb.PastaOrdane("[DATABASE]\nSERVER_NAME=s\n");
    const fs::path semIni = amb.dir.path() / "vazia";
    fs::create_directories(semIni);
    wizard::Assistente a(amb.Dependencias());
    a.Avancar();
    // Avancar works from the welcome page even without AoMostrar.
    ASSERT_EQ(a.PaginaAtual(), Pagina::Sistema);
    EXPECT_FALSE(a.ProdutoEscolhido().has_value());
    EXPECT_FALSE(a.AvancarHabilitado());

    struct Passo {
        std::optional<Produto> produto; // chosen before the folder is entered
        std::string pasta;
        bool avancar;
    };
    const std::vector<Passo> passos{
        {Produto::Kelt, semIni.string(), true},           // Kelt: any existing folder
        {Produto::Ordane, "", false},                     // choosing clears the field
        {std::nullopt, semIni.string(), false},           // Ordane without ConfigKelt.ini
        {std::nullopt, ordane.string(), true},            // with it
        {Produto::Kelt, "", false},                       // cleared again
        {std::nullopt, (semIni / "nada").string(), false} // Kelt: a folder that does not exist
    };
    for (const Passo &p : passos) {
        // A folder is filled in first, so the test can show that choosing a product empties it.
        if (p.produto) {
            a.DefinirPasta(semIni.string());
            a.EscolherProduto(*p.produto);
            EXPECT_EQ(a.Pasta(), "");
            EXPECT_FALSE(a.AvancarHabilitado());
        }
        a.DefinirPasta(p.pasta);
        EXPECT_EQ(a.AvancarHabilitado(), p.avancar) << p.pasta;
        // Avancar moves only when it is enabled. Voltar returns to the folder page so the next
        // step starts from the same place.
        a.Avancar();
        EXPECT_EQ(a.PaginaAtual(), p.avancar ? Pagina::Agendamento : Pagina::Sistema) << p.pasta;
        if (a.PaginaAtual() == Pagina::Agendamento)
            a.Voltar();
    }
    // Typing keeps the text as typed while the check follows each key.
    a.EscolherProduto(Produto::Ordane);
    // DigitarPasta keeps the text without adding the '/', but it runs the folder check on every
    // change.
    a.DigitarPasta(ordane.string());
    EXPECT_EQ(a.Pasta(), ordane.string());
    EXPECT_TRUE(a.AvancarHabilitado());
    // The check read this folder's ini (an upper-case section name with LF line ends) into the
    // shared parameters.
    EXPECT_EQ(run::TOrdaneParams::Instancia().Servidor, "s");
}

// Cancelar on any page, and the close button (the wizard destroyed unfinished), leave no trace.
TEST(Assistente, CancelarAndTheCloseButtonLeaveTheJobTableExactlyAsBefore) {
    AmbienteAssistente amb;
    const fs::path sistema = amb.dir.path() / "sistema";
    fs::create_directories(sistema);
    auto &t = amb.store->Trabalhos();
    // Two jobs, each with one entry, are stored beforehand, so any change or leftover would show.
    for (const char *d : {"primeiro", "segundo"}) {
        t.Insert();
        t.SetString("Descricao", d);
        t.Post();
        amb.store->AdicionarEntrada("/dados/" + std::string(d), true, true, false);
    }
    const auto antes = Trabalhos(*amb.store);
    // The raw file bytes are kept as well, so a rewrite that yields equal rows would still be
    // caught.
    const std::string jobs = tarvo::testing::ReadFileBytes(amb.dados / "Jobs.xml");
    const std::string files = tarvo::testing::ReadFileBytes(amb.dados / "Files.xml");

    for (int pagina = 0; pagina <= 4; ++pagina) {
        for (bool fecharPeloBotao : {false, true}) {
            // Job 1 is made current before each round, to show that the wizard restores the
            // current row.
            t.Locate("IDTrabalho", 1);
            {
                wizard::Assistente a(amb.Dependencias());
                EXPECT_EQ(t.State(), store::TableState::Insert);
                // Constructing the wizard already starts inserting a job with the next id, 3,
                // before any page is shown.
                EXPECT_EQ(t.AsInteger("IDTrabalho"), 3);
                a.AoMostrar();
                if (pagina >= 1)
                    a.Avancar();
                if (pagina >= 2) {
                    a.EscolherProduto(Produto::Kelt);
                    a.DefinirPasta(sistema.string());
                    a.Avancar();
                }
                if (pagina >= 3)
                    a.Avancar();
                if (pagina >= 4)
                    a.Avancar(); // DefinirAgenda has written into the pending row
                // When fecharPeloBotao is set, leaving the block destroys the wizard while it is
                // unfinished, just as the close button does.
                if (!fecharPeloBotao)
                    a.Cancelar();
            }
            EXPECT_EQ(t.State(), store::TableState::Browse);
            EXPECT_EQ(t.AsInteger("IDTrabalho"), 1) << "the job current before is current again";
            EXPECT_EQ(Trabalhos(*amb.store), antes);
            EXPECT_EQ(tarvo::testing::ReadFileBytes(amb.dados / "Jobs.xml"), jobs);
            EXPECT_EQ(tarvo::testing::ReadFileBytes(amb.dados / "Files.xml"), files);
            EXPECT_FALSE(amb.store->EmEdicao());
        }
    }
    // No round ever created the backup folder, turned on the monitor or turned on
    // start-with-the-system.
    EXPECT_FALSE(fs::exists(amb.PastaBackup()));
    EXPECT_EQ(amb.monitorLigado, 0);
    EXPECT_FALSE(platform::IsAutostartEnabled("Tarvo Backup"));
}

TEST(Assistente, StartUpRuleFollowsAutoWizard) {
    AmbienteAssistente amb;
    auto &config = amb.store->Config();
    // First start: autoWizard has no value, the wizard shows and sets it; Cancelar saves it.
    {
        // With autoWizard unset, AssistenteDoInicio returns a wizard.
        auto a = wizard::AssistenteDoInicio(amb.Dependencias());
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->AutoWizard());
        a->AoMostrar();
        // Showing the wizard sets autoWizard to true, and Cancelar still saves that value.
        EXPECT_TRUE(a->AutoWizard());
        a->Cancelar();
    }
    amb.Reabrir();
    EXPECT_TRUE(amb.store->Config().AsBoolean("autoWizard"));
    // autoWizard true: no wizard, no job left behind, nothing written.
    const std::string jobs = tarvo::testing::ReadFileBytes(amb.dados / "Jobs.xml");
    // With autoWizard true, AssistenteDoInicio returns null and starts no pending job.
    EXPECT_EQ(wizard::AssistenteDoInicio(amb.Dependencias()), nullptr);
    EXPECT_TRUE(amb.store->Trabalhos().IsEmpty());
    EXPECT_FALSE(amb.store->EmEdicao());
    EXPECT_EQ(tarvo::testing::ReadFileBytes(amb.dados / "Jobs.xml"), jobs);
    // The check box cleared: saved at once, and the next start shows the wizard again.
    {
        wizard::Assistente a(amb.Dependencias()); // "Novo assistido" opens it whatever autoWizard says
        a.AoMostrar();
        EXPECT_TRUE(a.AutoWizard());
        // Clearing the box is posted at once, so Config is back in Browse.
        a.DefinirAutoWizard(false);
        EXPECT_EQ(amb.store->Config().State(), store::TableState::Browse);
    }
    amb.Reabrir();
    EXPECT_FALSE(amb.store->Config().IsNull("autoWizard"));
    EXPECT_FALSE(amb.store->Config().AsBoolean("autoWizard"));
    auto a = wizard::AssistenteDoInicio(amb.Dependencias());
    ASSERT_NE(a, nullptr);
    a->AoMostrar();
    // A stored false is not overwritten when the wizard is shown.
    EXPECT_FALSE(a->AutoWizard()); // a value, even false, is left alone
    (void)config;
}

TEST(Assistente, AFailedFinishLeavesNoEntriesAndTheRowPending) {
    AmbienteAssistente amb;
    const fs::path sistema = amb.dir.path() / "sistema";
    fs::create_directories(sistema);
    // The backup folder cannot be created: a file stands where its parent should be.
    tarvo::testing::WriteFileBytes(amb.dir.path() / "home" / "Tarvo Backup", "x");
    wizard::Assistente a(amb.Dependencias());
    AteOFim(a, Produto::Kelt, sistema.string(), TipoAgenda::Diario);
    // The failure reaches the caller as an exception, and the wizard is not marked finished.
    EXPECT_THROW(a.Concluir(), std::exception);
    EXPECT_FALSE(a.Terminado());
    // The job row is still pending, no entries were written and the monitor was not turned on.
    EXPECT_EQ(amb.store->Trabalhos().State(), store::TableState::Insert);
    EXPECT_TRUE(EntradasDoAtual(*amb.store).empty());
    EXPECT_EQ(amb.monitorLigado, 0);
    // Cancelar after the failure discards the pending row and leaves the table empty.
    a.Cancelar();
    EXPECT_TRUE(amb.store->Trabalhos().IsEmpty());
}

} // namespace
