#pragma once
// Helpers shared by the job store tests: the store opened in a fresh folder.
#include "platform/DateTime.h"
#include "store/JobStore.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvo::store::testing {

// A store over a temporary folder, opened, with the fixed clock.
struct OpenStore {
    tarvo::testing::TempDir dir;
    tarvo::testing::FakeClock clock{tarvo::testing::At(2024, 3, 15, 14, 0, 5, 250)};
    std::unique_ptr<JobStore> store;

    OpenStore() { Reopen(); }
    void Reopen() {
        store.reset();
        store = std::make_unique<JobStore>(dir.path());
        store->SetClock(&clock);
        store->AbrirArquivosDados(true);
    }
    JobStore &operator*() { return *store; }
    JobStore *operator->() { return store.get(); }

    // Inserts and posts a job with the given description and next run.
    void AddJob(const std::string &descricao, platform::TDateTime proxima) {
        Table &t = store->Trabalhos();
        t.Insert();
        t.SetString("Descricao", descricao);
        t.SetDateTime("DataProxBak", proxima);
        t.Post();
    }
};

inline platform::TDateTime Day(int day, int hour = 0) {
    return platform::EncodeDateTime({2024, 5, day, hour, 0, 0, 0});
}

} // namespace tarvo::store::testing
