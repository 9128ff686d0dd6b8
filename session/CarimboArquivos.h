#pragma once
// What a set of files looked like when this process last read or wrote them (inode, size, modification
// time to the nanosecond), so that a change made by another process is seen before the next decision.
#include <filesystem>
#include <vector>

namespace tarvo::session {

class CarimboArquivos {
public:
    explicit CarimboArquivos(std::vector<std::filesystem::path> arquivos);

    // Takes the files as they are now.
    void Registrar();
    // True when some file differs from what Registrar took (appeared, vanished, replaced, changed).
    bool Mudou() const;

private:
    struct Carimbo {
        bool existe = false;
        unsigned long long inode = 0, tamanho = 0;
        long long segundos = 0, nanos = 0;
        bool operator==(const Carimbo &) const = default;
    };
    std::vector<Carimbo> Ler() const;

    std::vector<std::filesystem::path> arquivos_;
    std::vector<Carimbo> registrados_;
};

} // namespace tarvo::session
