/*
 * Keeps a snapshot of each file's existence, inode, size and modification time taken with stat.
 * The constructor takes the first snapshot, Registrar takes it again, and Mudou compares a fresh
 * snapshot with the stored one, entry by entry and in path order.
 */
#include "session/CarimboArquivos.h"

#include <sys/stat.h>

namespace tarvo::session {

CarimboArquivos::CarimboArquivos(std::vector<std::filesystem::path> arquivos)
    : arquivos_(std::move(arquivos)), registrados_(Ler()) {}

void CarimboArquivos::Registrar() {
    registrados_ = Ler();
}

bool CarimboArquivos::Mudou() const {
    return Ler() != registrados_;
}

std::vector<CarimboArquivos::Carimbo> CarimboArquivos::Ler() const {
    std::vector<Carimbo> carimbos;
    carimbos.reserve(arquivos_.size());
    for (const auto &arquivo : arquivos_) {
        Carimbo c;
        struct stat st {};
        // A file stat cannot reach counts as absent with zero fields, so appearing or vanishing
        // changes the comparison. The inode also catches a replacement that keeps the same size
        // and time.
        if (stat(arquivo.c_str(), &st) == 0) {
            c.existe = true;
            c.inode = st.st_ino;
            c.tamanho = static_cast<unsigned long long>(st.st_size);
            c.segundos = st.st_mtim.tv_sec;
            c.nanos = st.st_mtim.tv_nsec;
        }
        carimbos.push_back(c);
    }
    return carimbos;
}

} // namespace tarvo::session
