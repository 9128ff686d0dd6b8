#pragma once
// The progress of a whole run over its entries (each entry is its own archive): the overall percentage, which
// gives every entry an equal share and never goes back, and the words for it: files and bytes done of the total
// known so far and, after some seconds and some bytes, the time left.
#include "platform/DateTime.h"

#include <cstdint>
#include <string>

namespace tarvo::run {

// Bytes as megabytes with one decimal and a decimal comma ("1,5"), as the progress words show them.
std::string TextoMegabytes(uint64_t bytes);

class ProgressoExecucao {
public:
    // A run of `entradas` entries starts at `agora`.
    void Iniciar(int entradas, platform::TDateTime agora);
    // The next entry begins (its totals are unknown until its files are collected).
    void IniciarEntrada();
    // A file of the current entry begins: the one before it is done.
    void IniciarArquivo() { ++arquivosIniciados_; }
    // The current entry stands at `percentual` (0..100) of its `arquivos` files and `bytes` bytes (0 when not
    // known yet). Returns the run's percentage.
    int Atualizar(double percentual, int arquivos, uint64_t bytes);
    // The current entry is over (written, skipped or refused): its share is done.
    void ConcluirEntrada();
    int Percentual() const { return percentual_; }
    std::string Texto(platform::TDateTime agora) const;

private:
    int entradas_ = 0;
    int entradaAtual_ = -1; // index of the current entry
    platform::TDateTime inicio_ = 0;
    int percentual_ = 0;
    // The finished entries' files and bytes, and the current entry's totals and share done.
    int arquivosFeitos_ = 0;
    uint64_t bytesFeitos_ = 0;
    int arquivosEntrada_ = 0;
    uint64_t bytesEntrada_ = 0;
    double fracaoEntrada_ = 0;
    int arquivosIniciados_ = 0;
};

} // namespace tarvo::run
