#include "app/EscolhaTrabalho.h"

namespace tarvo::app {

EscolhaTrabalho::EscolhaTrabalho(store::Table &trabalhos)
    : trabalhos_(trabalhos), inscricao_(trabalhos.Listen([this](store::Table &, store::TableEvent e) {
          if (e == store::TableEvent::CurrentChanged && profundidade_ == 0)
              Anotar();
      })) {
    Anotar();
}

void EscolhaTrabalho::Anotar() {
    if (!trabalhos_.Active() || trabalhos_.State() != store::TableState::Browse ||
        trabalhos_.CurrentRow() == store::kNoRow)
        return;
    escolhido_ = trabalhos_.AsInteger("IDTrabalho");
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
