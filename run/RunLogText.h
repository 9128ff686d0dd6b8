#pragma once
// The run log's whole text, kept small: a run logs a line per file (100,000 and more, over 10 MB of text that
// grows by doubling), while the whole is needed only now and then (the mailed report, the repair of the log
// file). The text is kept in pieces of about kPedaco bytes, each deflated once it is closed, and the last one
// open; the whole is inflated when asked for.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::run {

class RunLogText {
public:
    static constexpr size_t kPedaco = size_t(1) << 20;

    void Acrescentar(std::string_view texto);
    // Deflates the open piece once it holds kPedaco bytes; what lies before `manterDesde` (an offset in the
    // whole text) and is still needed in the open piece stays there. Throws std::bad_alloc.
    void FecharPedacoCheio(size_t manterDesde);
    void Limpar();

    size_t Tamanho() const { return tamanho_; }
    // The text from `desde` (an offset in the whole text, not before the open piece) to the end.
    std::string_view Desde(size_t desde) const { return std::string_view(aberto_).substr(desde - inicioAberto_); }
    std::string Inteiro() const;

private:
    struct Fechado {
        std::string deflated;
        size_t tamanho = 0;
    };
    std::vector<Fechado> fechados_;
    std::string aberto_;
    size_t inicioAberto_ = 0; // the offset of the open piece in the whole text
    size_t tamanho_ = 0;
};

} // namespace tarvo::run
