#pragma once
// Dialogs answered by the test: each kind of dialog takes its answers from a queue (an empty queue cancels,
// or answers "Não"), and every call is recorded with what the window passed.
#include "app/Dialogos.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::app::testing {

class DialogosRoteiro final : public Dialogos {
public:
    struct Chamada {
        std::string tipo; // "abrir", "salvar", "pasta", "texto", "confirmar", "avisar", "erro"
        QString texto;    // filter, caption or message
        QString extra;    // prompt, default extension
        QString inicial;  // starting text of the input box
        bool varios = false;
    };

    std::deque<std::optional<QStringList>> abrir;
    std::deque<std::optional<QString>> salvar;
    std::deque<std::optional<QString>> pastas;
    std::deque<std::optional<QString>> textos;
    std::deque<bool> confirmacoes;
    std::vector<Chamada> chamadas;

    std::optional<QStringList> AbrirArquivos(const FiltroArquivo &f) override {
        chamadas.push_back({"abrir", f.filtro, f.extensaoPadrao, {}, f.varios});
        return Proxima(abrir);
    }
    std::optional<QString> SalvarArquivo(const FiltroArquivo &f) override {
        chamadas.push_back({"salvar", f.filtro, f.extensaoPadrao, {}, f.confirmarSobrescrever});
        return Proxima(salvar);
    }
    std::optional<QString> EscolherPasta() override {
        chamadas.push_back({"pasta", {}, {}, {}, false});
        return Proxima(pastas);
    }
    std::optional<QString> PedirTexto(const QString &legenda, const QString &rotulo, const QString &inicial) override {
        chamadas.push_back({"texto", legenda, rotulo, inicial, false});
        return Proxima(textos);
    }
    bool Confirmar(const QString &texto) override {
        chamadas.push_back({"confirmar", texto, {}, {}, false});
        if (confirmacoes.empty())
            return false;
        bool r = confirmacoes.front();
        confirmacoes.pop_front();
        return r;
    }
    void Avisar(const QString &texto) override { chamadas.push_back({"avisar", texto, {}, {}, false}); }
    void Erro(const QString &texto) override { chamadas.push_back({"erro", texto, {}, {}, false}); }

    std::vector<QString> Mensagens(const std::string &tipo) const {
        std::vector<QString> r;
        for (const Chamada &c : chamadas)
            if (c.tipo == tipo)
                r.push_back(c.texto);
        return r;
    }

private:
    template <typename T> static std::optional<T> Proxima(std::deque<std::optional<T>> &fila) {
        if (fila.empty())
            return std::nullopt;
        std::optional<T> r = fila.front();
        fila.pop_front();
        return r;
    }
};

} // namespace tarvo::app::testing
