// Two processes of the program over the same data folder: the one that holds the schedule moves the jobs and
// runs them when due; the other shows what the files say and moves none.
#include "ApoioSessao.h"

#include <gtest/gtest.h>

namespace tarvo::session::teste {
namespace {

platform::TDateTime Horas(int h) {
    return platform::EncodeTime(h, 0, 0, 0);
}

// Another process of the program over the folder of `a`, on the same clock.
struct OutroProcesso {
    FakeWindow visoes;
    std::unique_ptr<Sessao> sessao;

    explicit OutroProcesso(AmbienteSessao &a) : sessao(a.NovaSessao(visoes)) {}
};

TEST(AgendaCompartilhada, AProcessWithoutTheScheduleMovesNoJobAtItsStartNorAfterItsOwnRun) {
    AmbienteSessao janela;
    janela.relogio.Set(2024, 5, 10, 9);
    const int32_t id = janela.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
    OutroProcesso servico(janela);
    ASSERT_TRUE(servico.sessao->AssumirAgendamento());
    servico.sessao->PassosIniciais();
    ASSERT_FALSE(janela.sessao->AssumirAgendamento());

    // The window starts in the second between the job's due time and the service's tick.
    janela.relogio.Set(2024, 5, 10, 10, 0, 0, 500);
    const std::filesystem::path jobs = janela.pasta / "programa" / "Jobs.xml";
    const std::string antes = tarvo::testing::ReadFileBytes(jobs);
    janela.sessao->PassosIniciais();
    EXPECT_EQ(janela.ProximaDe(id), At(2024, 5, 10, 10));
    EXPECT_EQ(janela.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 10)); // shown as the files say it
    EXPECT_EQ(tarvo::testing::ReadFileBytes(jobs), antes);

    // The person runs the job from the window: its end moves no job either.
    janela.sessao->IniciarTrabalhoAtual();
    EXPECT_EQ(janela.Arquivos().size(), 1u);
    EXPECT_EQ(janela.ProximaDe(id), At(2024, 5, 10, 10));

    // The occurrence is still due for the service, which runs it and moves the job on.
    janela.relogio.Set(2024, 5, 10, 10, 0, 1, 500);
    servico.sessao->Tique();
    EXPECT_EQ(janela.Arquivos().size(), 2u);
    EXPECT_EQ(OutroProcesso(janela).sessao->Dados().Trabalhos().AsDateTime("DataProxBak"), At(2024, 5, 10, 11));
}

// Another process runs the due job and moves it on (the service, or a cron run while the window holds the
// schedule): once the window has read the files again it neither runs that occurrence at the old time nor shows
// it, and the reading is quiet and writes nothing.
TEST(AgendaCompartilhada, AfterReadingTheFilesAgainTheDueTimeFollowsAJobAnotherProcessRanAndMoved) {
    for (const bool janelaAgenda : {false, true}) {
        SCOPED_TRACE(janelaAgenda ? "the window holds the schedule" : "the service holds the schedule");
        AmbienteSessao janela;
        janela.relogio.Set(2024, 5, 10, 9);
        const int32_t id = janela.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
        OutroProcesso outro(janela);
        if (!janelaAgenda) {
            ASSERT_TRUE(outro.sessao->AssumirAgendamento());
        }
        ASSERT_EQ(janela.sessao->AssumirAgendamento(), janelaAgenda);
        janela.sessao->PassosIniciais();
        ASSERT_EQ(janela.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 10));

        janela.relogio.Set(2024, 5, 10, 10, 0, 0, 500);
        outro.sessao->IniciarTrabalhoAtual();
        ASSERT_EQ(janela.Arquivos().size(), 1u);
        const std::filesystem::path jobs = janela.pasta / "programa" / "Jobs.xml";
        const std::string escrito = tarvo::testing::ReadFileBytes(jobs);
        const auto baloes = janela.visoes.baloes;
        const auto linhas = janela.visoes.linhas;

        janela.sessao->RecarregarArquivosDados();
        EXPECT_EQ(janela.ProximaDe(id), At(2024, 5, 10, 11));
        EXPECT_EQ(janela.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 11));
        EXPECT_EQ(janela.visoes.baloes, baloes);
        EXPECT_EQ(janela.visoes.linhas, linhas);
        EXPECT_EQ(tarvo::testing::ReadFileBytes(jobs), escrito);

        janela.relogio.Set(2024, 5, 10, 10, 0, 1, 500);
        janela.sessao->Tique();
        EXPECT_EQ(janela.Arquivos().size(), 1u) << "the occurrence ran twice";
    }
}

// The files change in the second a job falls due for the process that holds the schedule: reading them again
// leaves that occurrence to its tick instead of moving it on unrun.
TEST(AgendaCompartilhada, AChangeByAnotherProcessInTheSecondAJobFallsDueDoesNotPassOverIt) {
    AmbienteSessao servico;
    servico.relogio.Set(2024, 5, 10, 9);
    const int32_t id = servico.AdicionarTrabalho("Diário", "diario.zip", At(2024, 5, 10, 10), Horas(1));
    const int32_t outroTrabalho = servico.AdicionarTrabalho("Semanal", "semanal.zip", At(2024, 5, 17, 10), Horas(1));
    ASSERT_TRUE(servico.sessao->AssumirAgendamento());
    servico.sessao->PassosIniciais();
    ASSERT_EQ(servico.sessao->Monitor().ProximoDisparo(), At(2024, 5, 10, 10));

    servico.relogio.Set(2024, 5, 10, 10, 0, 1, 200);
    {
        OutroProcesso janela(servico);
        store::Table &t = janela.sessao->Dados().Trabalhos();
        ASSERT_TRUE(t.Locate("IDTrabalho", outroTrabalho));
        t.Edit();
        t.SetString("Descricao", "Semanal (loja)");
        t.Post();
    }
    ASSERT_TRUE(servico.sessao->RelerArquivosAlterados());
    servico.sessao->Tique();
    EXPECT_EQ(servico.Arquivos().size(), 1u) << "the due occurrence was moved on without running";
    EXPECT_EQ(servico.ProximaDe(id), At(2024, 5, 10, 11));
    ASSERT_TRUE(servico.Trabalhos().Locate("IDTrabalho", outroTrabalho));
    EXPECT_EQ(servico.Trabalhos().AsString("Descricao"), "Semanal (loja)");
}

} // namespace
} // namespace tarvo::session::teste
