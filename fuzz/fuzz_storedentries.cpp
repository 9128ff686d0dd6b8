// libFuzzer target: the readers of what the catalog takes from outside. Arbitrary bytes read as an archive's
// directory (end record search, Zip64 records, central headers and their extra fields) and as the catalog
// cache's files (a directory and an index) must never crash, hang or read outside their buffer; the only
// failures allowed are the readers' own refusals. A directory that was read is kept as the cache keeps it and
// must come back the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

#include "restore/CacheCatalogo.h"
#include "zip/Stream.h"

using namespace tarvo;

namespace {

bool Iguais(const zip::TStoredEntries &a, const zip::TStoredEntries &b) {
    if (a.dataEnd != b.dataEnd || a.warnings != b.warnings || a.entries.size() != b.entries.size())
        return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const zip::StoredEntry &x = a.entries[i], &y = b.entries[i];
        if (std::tie(x.name, x.rawName, x.versionMadeBy, x.flags, x.method, x.dosTime, x.dosDate, x.crc32,
                     x.compressedSize, x.uncompressedSize, x.localHeaderPosition, x.externalAttributes,
                     x.unixModified) != std::tie(y.name, y.rawName, y.versionMadeBy, y.flags, y.method, y.dosTime,
                                                 y.dosDate, y.crc32, y.compressedSize, y.uncompressedSize,
                                                 y.localHeaderPosition, y.externalAttributes, y.unixModified))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string chave(32, 'k');
    try {
        zip::MemoryStream stream(bytes);
        const zip::TStoredEntries lidas = zip::ReadStoredEntries(stream);
        const std::string guardado = restore::CodificarDiretorio(lidas, chave);
        const std::string codigo = guardado.substr(guardado.size() - 32);
        if (!Iguais(restore::DecodificarDiretorio(guardado, codigo, chave), lidas))
            __builtin_trap();
    } catch (const zip::DirectoryError &) {
    } catch (const std::system_error &) {
    }
    try {
        restore::DecodificarCorpoDiretorio(bytes);
    } catch (const restore::CacheRecusado &) {
    }
    try {
        const restore::ChaveCache esperada{"/destino/20240101000000_dados.zip", {1, 2, 3, 4, 5}};
        restore::DecodificarIndice(bytes, esperada, chave);
    } catch (const restore::CacheRecusado &) {
    }
    return 0;
}
