#include "app/EscolhaTrabalho.h"

#include <QTimer>

namespace tarvo::app {

EscolhaTrabalho::EscolhaTrabalho(store::Table &trabalhos)
    : trabalhos_(trabalhos), inscricao_(trabalhos.Listen([this](store::Table &, store::TableEvent e) {
          if (e != store::TableEvent::StateChanged && profundidade_ == 0)
              AoAviso();
      })) {
    Anotar();
}

bool EscolhaTrabalho::Relida() const {
    if (!escolhido_ || linhaEscolhida_ == store::kNoRow || !trabalhos_.Active() ||
        trabalhos_.IndexOfRow(linhaEscolhida_) >= 0)
        return false;
    for (int i = 0; i < trabalhos_.RecordCount(); ++i)
        if (trabalhos_.AsIntegerAt(trabalhos_.RowAt(i), "IDTrabalho") == *escolhido_)
            return true;
    return false;
}

void EscolhaTrabalho::AoAviso() {
    if (!Relida()) {
        Anotar();
        return;
    }
    // Read again: the chosen job comes back once the reading is over, outside the table's notices.
    if (restauracaoPendente_)
        return;
    restauracaoPendente_ = true;
    QTimer::singleShot(0, [this, vivo = std::weak_ptr<bool>(vivo_)] {
        if (vivo.expired())
            return;
        Restaurar();
        Anotar();
        restauracaoPendente_ = false;
    });
}

void EscolhaTrabalho::Anotar() {
    if (!trabalhos_.Active() || trabalhos_.State() != store::TableState::Browse ||
        trabalhos_.CurrentRow() == store::kNoRow)
        return;
    escolhido_ = trabalhos_.AsInteger("IDTrabalho");
    linhaEscolhida_ = trabalhos_.CurrentRow();
}

void EscolhaTrabalho::EscolhidoNaLista() {
    Anotar();
}

void EscolhaTrabalho::Reposicionar(const std::function<void()> &passo) {
    struct Profundidade {
        int &n;
        explicit Profundidade(int &valor) : n(valor) { ++n; }
        ~Profundidade() { --n; }
    };
    {
        Profundidade p(profundidade_);
        try {
            passo();
        } catch (...) {
            if (profundidade_ == 1)
                Restaurar();
            throw;
        }
    }
    if (profundidade_ == 0)
        Restaurar();
}

void EscolhaTrabalho::Restaurar() {
    if (!escolhido_ || !trabalhos_.Active() || trabalhos_.State() != store::TableState::Browse ||
        trabalhos_.CurrentRow() == store::kNoRow || trabalhos_.AsInteger("IDTrabalho") == *escolhido_)
        return;
    try {
        if (!trabalhos_.Locate("IDTrabalho", *escolhido_))
            Anotar(); // the chosen job is gone: the current one is the choice now
    } catch (const std::exception &) {
        // Keeping the place is a courtesy: a failed move leaves the row where the program put it.
    }
}

} // namespace tarvo::app
