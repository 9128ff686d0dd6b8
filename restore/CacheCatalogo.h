#pragma once
// The catalog's cache: the directory read from each archive, kept in the data folder so that the next listing
// need not parse every central directory again.
//
// Two kinds of file, both ending in the HMAC-SHA-256 of everything before it under this user's key for the cache
// (platform::DeriveUserKey):
//   - an index per archive ("<code of its path>.indice"): the archive's path and version (device, inode, size,
//     modification and change times; for a remote copy its size and what the listing said of it) and the code
//     of the directory it had then;
//   - a directory ("<its code>.diretorio"): the entries and warnings read, once for every archive that had
//     the same directory (the runs of a job whose files did not change write the same one), its code being its
//     HMAC.
// A file is believed only when everything about it holds: a regular file (no link followed) within its bound,
// its code right, and (an index) the archive it names is the archive open now at the same version. Anything
// else (stale, damaged, another user's, oversized) is ignored with its reason, and the archive's directory is
// read as if there were no cache. Files are written atomically, readable by their owner alone, in a folder of
// the owner's alone.
#include "platform/RegularFile.h"
#include "zip/StoredEntries.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvo::restore {

// The version of an archive that an index speaks for.
struct ChaveCache {
    std::string arquivo;
    platform::FileIdentity identidade;
    // For an archive that is not a file here (a copy on an off-site target): what its source says of this
    // version (where it is, its ETag and time); the identity then holds its size alone.
    std::string versao;
};

// Why a cache file was not believed, in Portuguese.
struct CacheRecusado : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr uint64_t kMaxBytesDiretorioCache = uint64_t(128) << 20;
constexpr uint64_t kMaxBytesIndiceCache = 64 * 1024;

// A directory file's bytes; its last kSize bytes are its code.
std::string CodificarDiretorio(const zip::TStoredEntries &lidas, std::string_view chaveHmac);
// Throws CacheRecusado when the file's code is wrong or is not `codigo`.
zip::TStoredEntries DecodificarDiretorio(std::string_view bytes, std::string_view codigo, std::string_view chaveHmac);
// The bytes before the code, taken as hostile all the same (every count and length bounded by what is there).
// Throws CacheRecusado.
zip::TStoredEntries DecodificarCorpoDiretorio(std::string_view corpo);

std::string CodificarIndice(const ChaveCache &chave, std::string_view codigoDiretorio, std::string_view chaveHmac);
// The directory's code. Throws CacheRecusado when the index's code is wrong or it speaks for another archive or
// another version of it.
std::string DecodificarIndice(std::string_view bytes, const ChaveCache &esperada, std::string_view chaveHmac);

class CacheCatalogo {
public:
    // `pasta`: the cache's folder (made, owner-only, on the first write).
    explicit CacheCatalogo(std::filesystem::path pasta);

    // The code of the directory kept for this archive version, or nullopt: with `recusa` empty when there is
    // no index, otherwise the reason the one there was not believed.
    std::optional<std::string> Indice(const ChaveCache &chave, std::string &recusa);
    // The directory of that code, or nullopt with the reason.
    std::optional<zip::TStoredEntries> Diretorio(const std::string &codigo, std::string &recusa);
    // Keeps what was read; returns the directory's code, or nullopt with the reason in `falha` (the catalog is
    // whole without the cache). A directory too large for the cache is not kept, and `falha` stays empty.
    std::optional<std::string> Gravar(const ChaveCache &chave, const zip::TStoredEntries &lidas, std::string &falha);
    // Removes the indexes of archives that are gone (of those this object did not use: other jobs' archives keep
    // theirs while they are there) and the directories no index names any more.
    void RemoverNaoUsados();

private:
    std::filesystem::path ArquivoIndice(const std::string &arquivo);
    std::filesystem::path ArquivoDiretorio(std::string_view codigo);
    const std::string &ChaveHmac();
    std::optional<std::string> PrepararPasta();

    std::filesystem::path pasta_;
    std::optional<std::string> chaveHmac_;
    std::set<std::string> usados_;
};

} // namespace tarvo::restore
