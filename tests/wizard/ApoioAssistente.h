#pragma once
// A wizard over a real job store in a temporary folder: the user's home, configuration folder (start-with-
// the-system entry, password key) and temporary folder (the dump file) point into it, and the clock is set.
#include "schedule/Agenda.h"
#include "store/JobStore.h"
#include "support/FakeClock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "wizard/Assistente.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tarvo::testing {

struct AmbienteAssistente {
    TempDir dir;
    ScopedEnv home{"HOME", (dir.path() / "home").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    ScopedEnv tmp{"TMPDIR", (dir.path() / "tmp").string()};
    ScopedEnv usuario{"USER", "frentista"};
    std::filesystem::path dados = dir.path() / "dados";
    FakeClock relogio{At(2025, 6, 10, 10, 30, 15)};
    std::unique_ptr<store::JobStore> store;
    std::unique_ptr<schedule::Agenda> agenda;
    int monitorLigado = 0, itemMenuMarcado = 0;

    AmbienteAssistente() {
        for (const char *pasta : {"home", "config", "tmp", "dados"})
            std::filesystem::create_directories(dir.path() / pasta);
        Reabrir();
    }
    void Reabrir() {
        agenda.reset();
        store.reset();
        store = std::make_unique<store::JobStore>(dados);
        store->SetClock(&relogio);
        store->AbrirArquivosDados(true);
        agenda = std::make_unique<schedule::Agenda>(*store, relogio, [](std::string_view, int) {});
    }
    wizard::DependenciasAssistente Dependencias() {
        return {*store,
                *agenda,
                "Tarvo Backup",
                "/opt/tarvo/TarvoBackup",
                [this] { ++monitorLigado; },
                [this] { ++itemMenuMarcado; }};
    }
    std::filesystem::path PastaBackup() const { return dir.path() / "home" / "Tarvo Backup" / "Posto"; }
    // A product folder holding ConfigKelt.ini with the given bytes.
    std::filesystem::path PastaOrdane(const std::string &ini) {
        auto pasta = dir.path() / "Ordane Sistema";
        std::filesystem::create_directories(pasta);
        std::ofstream(pasta / "ConfigKelt.ini", std::ios::binary | std::ios::trunc) << ini;
        return pasta;
    }
};

// Steps through the pages to the last one with the folder and schedule given.
inline void AteOFim(wizard::Assistente &a, wizard::Produto produto, const std::string &pasta,
                    wizard::TipoAgenda agenda) {
    a.AoMostrar();
    a.Avancar(); // welcome
    a.EscolherProduto(produto);
    a.DefinirPasta(pasta);
    a.Avancar(); // step 1
    a.EscolherAgenda(agenda);
    a.Avancar(); // step 2
    a.Avancar(); // step 3: the schedule is set here
}

} // namespace tarvo::testing
