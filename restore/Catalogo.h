#pragma once
// The catalog of a job's backups: every stored path with its versions, read from the archives' central
// directories alone. A version is a run of consecutive occurrences of the path with the same size and CRC-32:
// it knows every point that holds it (so "as at point P" can tell a file that was gone at P), and the archive
// and entry of its first occurrence (any of them holds the same bytes).
#include "restore/CacheCatalogo.h"
#include "restore/FonteArquivos.h"
#include "restore/PontosBackup.h"
#include "zip/NameEncoding.h"
#include "zip/StoredEntries.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::restore {

struct VersaoArquivo {
    std::vector<uint32_t> pontos; // indexes of the points that hold it, ascending
    std::string arquivo;          // the archive of the first occurrence
    zip::StoredEntry entrada;     // its entry there
    uint64_t dataEnd = 0;         // where that archive's entries' area ends

    uint32_t PrimeiroPonto() const { return pontos.front(); }
    uint32_t UltimoPonto() const { return pontos.back(); }
    bool NoPonto(uint32_t ponto) const;
};

struct ArquivoIlegivel {
    std::string arquivo;
    std::string motivo;
};

struct AvisoArquivo {
    std::string arquivo;
    std::string aviso;
};

struct TotaisPonto {
    uint64_t entradas = 0;
    uint64_t bytes = 0; // uncompressed
};

class Catalogo {
public:
    // Reads the directory of every archive of every point, or only of point `soPonto` (a restore "as at" one
    // point needs no other: the other points are then listed with nothing in them). With a `cache`, an archive
    // whose directory it holds is not parsed again, and each directory parsed is kept there; a cache file that
    // was not believed is named among the warnings. A read of every point also removes the cache files of
    // archives that are gone.
    // Archives that `remotos` knows are read through it (cached under the version it gives them); the catalog
    // keeps it for the restore.
    static Catalogo Ler(std::vector<PontoBackup> pontos, const zip::NameEncoding &codificacao = {},
                        std::optional<uint32_t> soPonto = std::nullopt, CacheCatalogo *cache = nullptr,
                        std::shared_ptr<FonteArquivos> remotos = nullptr);

    const std::vector<PontoBackup> &Pontos() const { return pontos_; }
    // Stored path -> its versions, oldest first.
    const std::map<std::string, std::vector<VersaoArquivo>> &Caminhos() const { return caminhos_; }
    const std::vector<TotaisPonto> &Totais() const { return totais_; }
    const std::vector<ArquivoIlegivel> &Ilegiveis() const { return ilegiveis_; }
    const std::vector<AvisoArquivo> &Avisos() const { return avisos_; }

    // A warning found by whoever gathered the points (an off-site target that could not be listed: no archive).
    void AcrescentarAviso(AvisoArquivo aviso) { avisos_.push_back(std::move(aviso)); }

    // The source of the archives that are not local files (null: all are).
    const std::shared_ptr<FonteArquivos> &Remotos() const { return remotos_; }

    // The version of `caminho` held by point `ponto`, or null when the point does not hold it.
    const VersaoArquivo *VersaoNoPonto(const std::string &caminho, uint32_t ponto) const;

private:
    std::vector<PontoBackup> pontos_;
    std::map<std::string, std::vector<VersaoArquivo>> caminhos_;
    std::vector<TotaisPonto> totais_;
    std::vector<ArquivoIlegivel> ilegiveis_;
    std::vector<AvisoArquivo> avisos_;
    std::shared_ptr<FonteArquivos> remotos_;
};

} // namespace tarvo::restore
