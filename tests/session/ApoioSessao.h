#pragma once
// A session over a temporary program folder with a clock set by hand and views that record what the program
// would show: the end-to-end tests of the program start from here (the real store, monitor, run and archiver).
#include "run/RunLog.h"
#include "session/Sessao.h"
#include "support/FakeClock.h"
#include "support/FakeLogView.h"
#include "support/FakeMonitorView.h"
#include "support/FakeRunView.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::session::teste {

using tarvo::testing::At;
using FixedClock = tarvo::testing::FakeClock;

// The whole window: the run's view and the monitor's (the indicator the run disables is the one the monitor reads,
// the balloons of both go to one list as "title|text") and the log's.
class FakeWindow final : public tarvo::testing::FakeRunView,
                         public tarvo::testing::FakeMonitorView,
                         public tarvo::testing::FakeLogView {
public:
    void MostrarBalao(const std::string &titulo, const std::string &texto) override {
        baloes.push_back(titulo + "|" + texto);
    }
    bool IndicadorMonitoramentoHabilitado() const override { return indicadorHabilitado; }
    using tarvo::testing::FakeRunView::baloes;
};

// The program folder, a folder of files to back up and a destination folder.
struct AmbienteSessao {
    tarvo::testing::TempDir pasta;
    FixedClock relogio;
    FakeWindow visoes;
    std::unique_ptr<Sessao> sessao;

    AmbienteSessao() {
        std::filesystem::create_directories(pasta / "programa");
        std::filesystem::create_directories(pasta / "origem");
        std::filesystem::create_directories(pasta / "destino");
        tarvo::testing::WriteFileBytes(pasta / "origem" / "a.txt", std::string(5000, 'a'));
        tarvo::testing::WriteFileBytes(pasta / "origem" / "b.txt", "conteúdo b");
        Abrir();
    }
    // A new session over the same folder (a new start of the program).
    void Abrir() {
        sessao.reset();
        sessao = NovaSessao(visoes);
    }
    // A session over the program folder on this clock that reports to `janela`, its data files open (another
    // process of the program, when this one's session is still open). Without `comMonitor` nothing shows the
    // monitor (as on the command line).
    std::unique_ptr<Sessao> NovaSessao(FakeWindow &janela, bool comMonitor = true) {
        Opcoes opcoes;
        opcoes.pasta = pasta / "programa";
        opcoes.relogio = &relogio;
        opcoes.gravadoresExtras = std::vector<std::string>{};
        opcoes.procurarGravadores = false;
        auto nova = std::make_unique<Sessao>(std::move(opcoes),
                                             Visoes{janela, comMonitor ? &janela : nullptr, &janela, &janela});
        nova->AbrirArquivosDados();
        return nova;
    }
    store::Table &Trabalhos() { return sessao->Dados().Trabalhos(); }
    std::string Destino(const std::string &nome) const { return (pasta / "destino" / nome).string(); }

    // A job every `intervalo` from `proxima`, backing up the source folder into destino/<nome>.
    int32_t AdicionarTrabalho(const std::string &descricao, const std::string &nome, platform::TDateTime proxima,
                              platform::TDateTime intervalo) {
        store::Table &t = Trabalhos();
        t.Insert();
        t.SetString("Descricao", descricao);
        t.SetString("ArquivoSaida", Destino(nome));
        t.SetDateTime("DataProxBak", proxima);
        t.SetInteger("Freq_TypeIndex", 0);
        t.SetDateTime("Freq_TimeStep", intervalo);
        t.Post();
        const int32_t id = t.AsInteger("IDTrabalho");
        sessao->Dados().AdicionarEntrada((pasta / "origem").string(), true, true, false);
        store::Table &a = sessao->Dados().Arquivos();
        a.Edit();
        a.SetString("Mascara", "*.txt");
        a.Post();
        return id;
    }
    platform::TDateTime ProximaDe(int32_t id) {
        store::Table &t = Trabalhos();
        for (int i = 0; i < t.RecordCount(); ++i)
            if (t.AsIntegerAt(t.RowAt(i), "IDTrabalho") == id)
                return t.AsDateTimeAt(t.RowAt(i), "DataProxBak");
        ADD_FAILURE() << "no job " << id;
        return 0;
    }
    std::vector<std::filesystem::path> Arquivos() const {
        std::vector<std::filesystem::path> out;
        for (const auto &e : std::filesystem::directory_iterator(pasta / "destino"))
            out.push_back(e.path());
        return out;
    }
    int Contar(const std::string &linha) const {
        int n = 0;
        for (const auto &l : visoes.linhas)
            if (l.find(linha) != std::string::npos)
                ++n;
        return n;
    }
};

} // namespace tarvo::session::teste
