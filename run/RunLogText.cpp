/*
 * Holds the text as deflated closed pieces and one open string: the closed sizes add up to
 * inicioAberto_, and inicioAberto_ plus the open string's size is tamanho_. Appends touch only the
 * open string, FecharPedacoCheio moves its head into a new closed piece, and Inteiro inflates the
 * pieces back in order.
 */
#include "run/RunLogText.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <zlib.h>

namespace tarvo::run {

void RunLogText::Acrescentar(std::string_view texto) {
    aberto_.append(texto);
    tamanho_ += texto.size();
}

void RunLogText::FecharPedacoCheio(size_t manterDesde) {
    // The open piece up to manterDesde, capped at the end: with kPedaco 1,048,576 and manterDesde
    // 1,100,000 bytes into a 1,200,000-byte open piece, 1,100,000 bytes are deflated and 100,000
    // stay open.
    const size_t fim = std::min(manterDesde, tamanho_) - inicioAberto_;
    if (fim < kPedaco)
        return;
    Fechado pedaco;
    uLongf tamanho = compressBound(static_cast<uLong>(fim));
    pedaco.deflated.resize(tamanho);
    // Level 1 favours speed; the buffer is then cut to the deflated size.
    if (compress2(reinterpret_cast<Bytef *>(pedaco.deflated.data()), &tamanho,
                  reinterpret_cast<const Bytef *>(aberto_.data()), static_cast<uLong>(fim), 1) != Z_OK)
        throw std::bad_alloc(); // the only failure left for a buffer of compressBound's size
    pedaco.deflated.resize(tamanho);
    pedaco.deflated.shrink_to_fit();
    pedaco.tamanho = fim;
    fechados_.push_back(std::move(pedaco));
    // A fresh buffer: the old one's capacity, grown by doubling, goes back with it.
    std::string resto(aberto_, fim);
    resto.reserve(kPedaco + kPedaco / 8);
    aberto_.swap(resto);
    inicioAberto_ += fim;
}

void RunLogText::Limpar() {
    fechados_.clear();
    // Swapping with an empty string gives the capacity back, which clear() would keep.
    std::string().swap(aberto_);
    inicioAberto_ = 0;
    tamanho_ = 0;
}

std::string RunLogText::Inteiro() const {
    std::string inteiro(tamanho_, '\0');
    size_t em = 0;
    for (const Fechado &pedaco : fechados_) {
        uLongf tamanho = static_cast<uLongf>(pedaco.tamanho);
        // Each piece inflates straight into its place in the result, at the sum of the earlier
        // pieces' sizes.
        if (uncompress(reinterpret_cast<Bytef *>(inteiro.data() + em), &tamanho,
                       reinterpret_cast<const Bytef *>(pedaco.deflated.data()),
                       static_cast<uLong>(pedaco.deflated.size())) != Z_OK ||
            tamanho != pedaco.tamanho)
            throw std::logic_error("texto do log em memória danificado"); // our own bytes: cannot happen
        em += pedaco.tamanho;
    }
    std::copy(aberto_.begin(), aberto_.end(), inteiro.begin() + static_cast<std::ptrdiff_t>(em));
    return inteiro;
}

} // namespace tarvo::run
