/*
 * Implements a read-only zip::Stream over one S3 object. Read serves bytes from a single buffer.
 * On a miss, Buscar replaces that buffer with one ranged GET starting at the current position.
 * Each answer adds to the download counters and is checked against the object's expected size
 * before its bytes are used.
 */
#include "delivery/FluxoObjetoS3.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvo::delivery {

// The window is clamped to the range 1 to kMaximoTrecho, so every miss asks for at least one byte
// and no more than the client's largest piece.
FluxoObjetoS3::FluxoObjetoS3(ClienteS3 &cliente, std::string chave, uint64_t tamanho, size_t janela)
    : cliente_(cliente), chave_(std::move(chave)), tamanho_(tamanho),
      janela_(std::clamp<size_t>(janela, 1, ClienteS3::kMaximoTrecho)) {}

// proprio_ is declared before cliente_, so it is set before cliente_ binds to *proprio_.
FluxoObjetoS3::FluxoObjetoS3(std::unique_ptr<ClienteS3> cliente, std::string chave, uint64_t tamanho, size_t janela)
    : proprio_(std::move(cliente)), cliente_(*proprio_), chave_(std::move(chave)), tamanho_(tamanho),
      janela_(std::clamp<size_t>(janela, 1, ClienteS3::kMaximoTrecho)) {}

void FluxoObjetoS3::Truncate(uint64_t) {
    throw std::system_error(EROFS, std::generic_category(), "objeto S3 aberto só para leitura");
}

void FluxoObjetoS3::Buscar(uint64_t inicio, size_t tamanho) {
    uint64_t total = 0;
    try {
        buffer_ = cliente_.LerTrecho(chave_, inicio, tamanho, &total);
    } catch (const ErroS3 &e) {
        buffer_.clear();
        throw std::system_error(EIO, std::generic_category(), chave_ + ": " + e.what());
    }
    inicioBuffer_ = inicio;
    baixados_ += buffer_.size();
    // Bytes are counted before the size check, so a refused answer still shows in BytesBaixados
    // and in the shared total.
    if (total_)
        *total_ += buffer_.size();
    if (total != tamanho_) {
        buffer_.clear();
        throw std::system_error(EIO, std::generic_category(),
                                chave_ + ": o objeto mudou no servidor (" + std::to_string(total) + " bytes, não " +
                                    std::to_string(tamanho_) + ")");
    }
}

size_t FluxoObjetoS3::Read(void *destino, size_t count) {
    char *saida = static_cast<char *>(destino);
    size_t feitos = 0;
    while (feitos < count && posicao_ < tamanho_) {
        const bool noBuffer = posicao_ >= inicioBuffer_ && posicao_ < inicioBuffer_ + buffer_.size();
        if (!noBuffer) {
            const uint64_t resta = tamanho_ - posicao_;
            // A miss fetches the larger of what is still wanted and the window, capped by what
            // remains and by kMaximoTrecho. With a 256 KiB window, a 100-byte read at 1000 bytes
            // from the end fetches those last 1000 bytes, unless kMaximoTrecho is smaller.
            const size_t pedido = std::max(count - feitos, janela_);
            Buscar(posicao_, static_cast<size_t>(std::min<uint64_t>({resta, pedido, ClienteS3::kMaximoTrecho})));
        }
        const size_t deslocamento = static_cast<size_t>(posicao_ - inicioBuffer_);
        // A read that runs past the buffer's end copies what the buffer holds, and the loop then
        // fetches the rest from the new position.
        const size_t n = std::min(count - feitos, buffer_.size() - deslocamento);
        std::memcpy(saida + feitos, buffer_.data() + deslocamento, n);
        feitos += n;
        posicao_ += n;
    }
    return feitos;
}

} // namespace tarvo::delivery
