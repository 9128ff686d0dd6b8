#pragma once
// The job the person chose in the job list, kept by its IDTrabalho across the moves the program makes on its
// own: the reschedule makes the earliest job current, a run moves over its job, the tick makes the due job
// current. Work done inside Reposicionar may move the job table's current row as it needs; afterwards the
// chosen job is current again (when it still exists and the table is not being edited).
//
// The choice follows every move of the current row made outside Reposicionar (a click in the list, a new job
// stored), and the moves the person makes in the list even while a run lets the window process its events.
// When the job table is read again (its rows get new identities) and the chosen job is still there, it is made
// current again once the reading is complete; when the chosen job was deleted, the current one becomes the
// choice.
#include "store/Table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::app {

class EscolhaTrabalho {
public:
    explicit EscolhaTrabalho(store::Table &trabalhos);

    // Runs `passo` and then makes the chosen job current again. Nested calls restore once, at the outermost.
    void Reposicionar(const std::function<void()> &passo);
    // The person selected a row in the list: that job is the choice, whatever the program is doing.
    void EscolhidoNaLista();

    std::optional<int32_t> Escolhido() const { return escolhido_; }
    bool Reposicionando() const { return profundidade_ > 0; }

private:
    void Anotar();
    void Restaurar();
    void AoAviso();
    // The chosen job's row is gone but its IDTrabalho is still in the table: the table was read again.
    bool Relida() const;

    store::Table &trabalhos_;
    store::Subscription inscricao_;
    std::optional<int32_t> escolhido_;
    store::RowId linhaEscolhida_ = store::kNoRow;
    int profundidade_ = 0;
    bool restauracaoPendente_ = false;
    std::shared_ptr<bool> vivo_ = std::make_shared<bool>(true); // the deferred restore outlives nothing
};

} // namespace tarvo::app
