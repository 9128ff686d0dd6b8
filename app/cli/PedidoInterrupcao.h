#pragma once
// Ctrl+C (SIGINT) and SIGTERM while a command runs on the terminal: the handler only notes the request; the
// command picks it up at the run's next "process pending events" and turns it into the run's cancel request.
// One object at a time; the previous handlers come back when it ends.
namespace tarvo::cli {

class PedidoInterrupcao {
public:
    PedidoInterrupcao();
    ~PedidoInterrupcao();
    PedidoInterrupcao(const PedidoInterrupcao &) = delete;
    PedidoInterrupcao &operator=(const PedidoInterrupcao &) = delete;

    // True once for every request noted since the last call.
    bool Consumir();

private:
    void (*anteriorInt_)(int) = nullptr;
    void (*anteriorTerm_)(int) = nullptr;
};

} // namespace tarvo::cli
