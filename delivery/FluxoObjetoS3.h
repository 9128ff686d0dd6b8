#pragma once
// An object of an S3 bucket read as the ZIP readers read a file, with ranged GETs: each read the buffer cannot
// serve fetches the bytes asked, and at least a window of the bytes after them (a directory or an entry's data is
// read in order), never the whole object unless the readers ask for all of it. Read only.
//
// The object's size is given (from the listing) and checked against every answer's Content-Range: an object
// replaced meanwhile stops the reading. A failed request is a failure of the medium (std::system_error, EIO,
// with the request's failure in its text), as a file's read error would be.
#include "delivery/ClienteS3.h"
#include "zip/Stream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvo::delivery {

class FluxoObjetoS3 final : public zip::Stream {
public:
    static constexpr size_t kJanelaPadrao = 256 * 1024;

    FluxoObjetoS3(ClienteS3 &cliente, std::string chave, uint64_t tamanho, size_t janela = kJanelaPadrao);
    // The same, with a client (a connection) of its own.
    FluxoObjetoS3(std::unique_ptr<ClienteS3> cliente, std::string chave, uint64_t tamanho,
                  size_t janela = kJanelaPadrao);

    size_t Read(void *buffer, size_t count) override;
    size_t Write(const void *, size_t) override { return 0; }
    using Stream::Write;
    void Seek(uint64_t position) override { posicao_ = position; }
    uint64_t Position() const override { return posicao_; }
    uint64_t Size() override { return tamanho_; }
    void Truncate(uint64_t) override;

    // The bytes the server sent so far.
    uint64_t BytesBaixados() const { return baixados_; }
    // Also adds every byte the server sends to `total` (shared by the readers of one object, on any thread).
    void ContarEm(std::shared_ptr<std::atomic<uint64_t>> total) { total_ = std::move(total); }

private:
    void Buscar(uint64_t inicio, size_t tamanho);

    std::unique_ptr<ClienteS3> proprio_;
    ClienteS3 &cliente_;
    std::string chave_;
    uint64_t tamanho_;
    size_t janela_;
    uint64_t posicao_ = 0;
    uint64_t inicioBuffer_ = 0;
    std::string buffer_;
    uint64_t baixados_ = 0;
    std::shared_ptr<std::atomic<uint64_t>> total_;
};

} // namespace tarvo::delivery
