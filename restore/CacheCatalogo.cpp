/*
 * Keeps on disk, per archive, the stored entries read from its directory, so a later run can skip
 * reading them again. Each archive gets an index file, named by a hash of its path, holding the
 * archive's identity and the code of a directory file; the directory file is named by its own
 * code, so identical directories share one file. Both end in an HMAC-SHA-256 under a key derived
 * from the per-user key, so altered files and files made under another user's key are refused.
 * RemoverNaoUsados deletes indexes whose archive is gone, and directories no kept index names,
 * sparing names used by this object.
 */
#include "restore/CacheCatalogo.h"

#include "platform/AtomicFile.h"
#include "platform/Hmac.h"
#include "platform/SecretBox.h"
#include "zip/ByteBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tarvo::restore {
namespace fs = std::filesystem;
namespace {

// An index: magic (8); the archive's path (u32 length and bytes), device, inode, size, modification and change
// times (u64 each), for a remote copy its version (u32 length and bytes); the directory's code (32 bytes); its own
// code.
// A directory: magic (8); where the entries' area ends (u64); the warnings (u32 count, each u32 length and
// bytes); the entries (u64 count; each its fixed fields, its name as the length it shares with the name before
// (u16) and the rest (u32 length and bytes), then its raw name (u32 length and bytes, or kMesmoNome when it is
// the name)); its code.
constexpr char kMagicIndice[8] = {'T', 'A', 'R', 'V', 'O', 'C', 'I', '1'};
constexpr char kMagicDiretorio[8] = {'T', 'A', 'R', 'V', 'O', 'C', 'D', '1'};
constexpr const char *kPropositoChave = "catalog cache";
constexpr std::string_view kChaveNomes = "tarvo-backup catalog cache index name";
constexpr const char *kExtensaoIndice = ".indice";
constexpr const char *kExtensaoDiretorio = ".diretorio";
// Written instead of a length when the raw name equals the name, so the name is not stored twice.
constexpr uint32_t kMesmoNome = 0xFFFFFFFF;
// Smallest encoded entry: five u16, crc, three u64, attributes, flag, time, shared length, rest
// length and raw-name marker, 61 bytes; bounds the entry count by the bytes left.
constexpr size_t kMinimoEntrada = 5 * 2 + 4 + 3 * 8 + 4 + 1 + 8 + 2 + 4 + 4;
constexpr size_t kMaxAvisos = 10000;
constexpr size_t kTamanhoCodigo = platform::HmacSha256::kSize;

std::string_view Magic(const char (&magic)[8]) {
    return std::string_view(magic, sizeof magic);
}

void Texto(zip::ByteWriter &out, std::string_view texto) {
    out.U32(static_cast<uint32_t>(texto.size()));
    out.Bytes(texto);
}

// The length is checked against the bytes left before reading, so a damaged length cannot ask for
// a huge allocation.
void Texto(zip::ByteReader &in, std::string &texto) {
    const uint32_t tamanho = in.U32();
    if (tamanho > in.remaining())
        throw CacheRecusado("cache do catálogo danificado (texto além do fim)");
    texto = in.Bytes(tamanho);
}

void Chave(zip::ByteWriter &out, const ChaveCache &chave) {
    Texto(out, chave.arquivo);
    out.U64(chave.identidade.device);
    out.U64(chave.identidade.inode);
    out.U64(static_cast<uint64_t>(chave.identidade.size));
    out.U64(static_cast<uint64_t>(chave.identidade.modifiedNs));
    out.U64(static_cast<uint64_t>(chave.identidade.changedNs));
    // Written only when non-empty, so a local archive's key has no version field at all.
    if (!chave.versao.empty())
        Texto(out, chave.versao);
}

// Lowercase, two digits per byte: bytes 0x0A 0xFF give "0aff".
std::string Hex(std::string_view bytes) {
    static constexpr char kDigitos[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(kDigitos[c >> 4]);
        hex.push_back(kDigitos[c & 15]);
    }
    return hex;
}

std::string Codigo(std::string_view chaveHmac, std::string_view corpo) {
    platform::HmacSha256 mac(chaveHmac);
    mac.Update(corpo);
    return mac.Final();
}

// The bytes before the code of a file that ends in its code, once the code is checked.
std::string_view CorpoAutenticado(std::string_view bytes, std::string_view chaveHmac) {
    // Shorter than magic plus code cannot be a valid file.
    if (bytes.size() < 8 + kTamanhoCodigo)
        throw CacheRecusado("cache do catálogo danificado (curto demais)");
    const std::string_view corpo = bytes.substr(0, bytes.size() - kTamanhoCodigo);
    if (!platform::SameCode(Codigo(chaveHmac, corpo), bytes.substr(corpo.size())))
        throw CacheRecusado("cache do catálogo não autenticado (danificado ou de outro usuário)");
    return corpo;
}

size_t Comum(const std::string &a, const std::string &b) {
    // Capped at 0xFFFF so the shared length fits the u16 it is stored in.
    const size_t limite = std::min({a.size(), b.size(), size_t(0xFFFF)});
    size_t n = 0;
    while (n < limite && a[n] == b[n])
        ++n;
    return n;
}

// The archive an index names, read from its first bytes without checking its code: enough to tell that the
// archive is gone, never to believe anything about one that is there. With the directory's code when `codigo`.
std::optional<std::string> ArquivoNomeado(const fs::path &indice, std::string *codigo = nullptr) {
    const int fd = ::open(indice.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One pread of up to the index bound; a larger file is simply cut.
    std::string inicio(kMaxBytesIndiceCache, '\0');
    struct stat info {};
    const ssize_t lidos =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::pread(fd, inicio.data(), inicio.size(), 0) : -1;
    ::close(fd);
    // Twelve bytes: magic plus the path's length field.
    if (lidos < 12 || inicio.compare(0, 8, Magic(kMagicIndice)) != 0)
        return std::nullopt;
    inicio.resize(static_cast<size_t>(lidos));
    zip::ByteReader in(std::string_view(inicio).substr(8));
    std::string arquivo;
    try {
        Texto(in, arquivo);
    } catch (const CacheRecusado &) {
        return std::nullopt;
    }
    // Skips device, inode, size and both times; a remote copy's version may follow, so the
    // directory code is taken from the end rather than from here.
    in.Skip(5 * 8);
    if (arquivo.empty() || !in.ok() || in.remaining() < 2 * kTamanhoCodigo)
        return std::nullopt;
    if (codigo) // the last field before the index's own code
        *codigo = inicio.substr(inicio.size() - 2 * kTamanhoCodigo, kTamanhoCodigo);
    return arquivo;
}

bool TerminaEm(const std::string &nome, std::string_view extensao) {
    // Needs something before the extension, so a file named only ".indice" is not taken for an
    // index.
    return nome.size() > extensao.size() && nome.ends_with(extensao);
}

} // namespace

// Each name is stored as the length shared with the previous name plus the rest: "docs/a.txt" then
// "docs/b.txt" stores 5 and "b.txt".
std::string CodificarDiretorio(const zip::TStoredEntries &lidas, std::string_view chaveHmac) {
    std::string bytes(Magic(kMagicDiretorio));
    zip::ByteWriter out(bytes);
    out.U64(lidas.dataEnd);
    out.U32(static_cast<uint32_t>(lidas.warnings.size()));
    for (const std::string &aviso : lidas.warnings)
        Texto(out, aviso);
    out.U64(lidas.entries.size());
    // The first entry is compared with an empty name, so its shared length is 0.
    static const std::string kNenhum;
    const std::string *anterior = &kNenhum;
    for (const zip::StoredEntry &e : lidas.entries) {
        out.U16(e.versionMadeBy);
        out.U16(e.flags);
        out.U16(e.method);
        out.U16(e.dosTime);
        out.U16(e.dosDate);
        out.U32(e.crc32);
        out.U64(e.compressedSize);
        out.U64(e.uncompressedSize);
        out.U64(e.localHeaderPosition);
        out.U32(e.externalAttributes);
        out.U8(e.unixModified ? 1 : 0);
        out.U64(static_cast<uint64_t>(e.unixModified.value_or(0)));
        const size_t comum = Comum(*anterior, e.name);
        out.U16(static_cast<uint16_t>(comum));
        Texto(out, std::string_view(e.name).substr(comum));
        if (e.rawName == e.name)
            out.U32(kMesmoNome);
        else
            Texto(out, e.rawName);
        anterior = &e.name;
    }
    // The code appended here is also the directory's identity: its hex is the file name and the
    // index records it.
    bytes += Codigo(chaveHmac, bytes);
    return bytes;
}

zip::TStoredEntries DecodificarDiretorio(std::string_view bytes, std::string_view codigo, std::string_view chaveHmac) {
    const std::string_view corpo = CorpoAutenticado(bytes, chaveHmac);
    // Besides authenticating, the code must equal the one the index recorded, so a valid directory
    // of another archive under this name is refused.
    if (!platform::SameCode(bytes.substr(corpo.size()), codigo))
        throw CacheRecusado("cache do catálogo trocado (outro diretório que o do índice)");
    return DecodificarCorpoDiretorio(corpo);
}

zip::TStoredEntries DecodificarCorpoDiretorio(std::string_view corpo) {
    if (corpo.size() < 8 || corpo.compare(0, 8, Magic(kMagicDiretorio)) != 0)
        throw CacheRecusado("cache do catálogo de formato desconhecido");
    zip::ByteReader in(corpo.substr(8));
    zip::TStoredEntries lidas;
    lidas.dataEnd = in.U64();
    const uint32_t avisos = in.U32();
    // Each warning needs at least its 4-byte length, which bounds the count before resizing.
    if (avisos > kMaxAvisos || avisos > in.remaining() / 4)
        throw CacheRecusado("cache do catálogo danificado (avisos demais)");
    lidas.warnings.resize(avisos);
    for (std::string &aviso : lidas.warnings)
        Texto(in, aviso);
    const uint64_t entradas = in.U64();
    if (!in.ok() || entradas > in.remaining() / kMinimoEntrada)
        throw CacheRecusado("cache do catálogo danificado (entradas demais)");
    lidas.entries.resize(static_cast<size_t>(entradas));
    std::string resto;
    const std::string *anterior = nullptr;
    for (zip::StoredEntry &e : lidas.entries) {
        e.versionMadeBy = in.U16();
        e.flags = in.U16();
        e.method = in.U16();
        e.dosTime = in.U16();
        e.dosDate = in.U16();
        e.crc32 = in.U32();
        e.compressedSize = in.U64();
        e.uncompressedSize = in.U64();
        e.localHeaderPosition = in.U64();
        e.externalAttributes = in.U32();
        const bool comHoraUnix = in.U8() != 0;
        // The time field is always read, since it is always written, even when the flag says there
        // is none.
        const int64_t horaUnix = static_cast<int64_t>(in.U64());
        if (comHoraUnix)
            e.unixModified = horaUnix;
        const uint16_t comum = in.U16();
        // The shared length cannot exceed the previous name; for the first entry it must be 0.
        if (comum > (anterior ? anterior->size() : 0))
            throw CacheRecusado("cache do catálogo danificado (nome)");
        Texto(in, resto);
        e.name.reserve(comum + resto.size());
        if (comum)
            e.name.assign(*anterior, 0, comum);
        e.name += resto;
        const uint32_t tamanhoBruto = in.U32();
        if (tamanhoBruto == kMesmoNome) {
            e.rawName = e.name;
        } else {
            if (tamanhoBruto > in.remaining())
                throw CacheRecusado("cache do catálogo danificado (texto além do fim)");
            e.rawName = in.Bytes(tamanhoBruto);
        }
        if (!in.ok())
            throw CacheRecusado("cache do catálogo danificado (cortado)");
        anterior = &e.name;
    }
    // All bytes must be consumed; trailing bytes are refused.
    if (!in.ok() || in.remaining() != 0)
        throw CacheRecusado("cache do catálogo danificado (tamanho errado)");
    return lidas;
}

std::string CodificarIndice(const ChaveCache &chave, std::string_view codigoDiretorio, std::string_view chaveHmac) {
    std::string bytes(Magic(kMagicIndice));
    zip::ByteWriter out(bytes);
    Chave(out, chave);
    out.Bytes(codigoDiretorio);
    bytes += Codigo(chaveHmac, bytes);
    return bytes;
}

// Rebuilds the expected key bytes and compares them with the body's start; the body must be
// exactly those bytes plus one directory code. A length mismatch (other path or version) and a
// changed identity give different reasons. Returns the directory code.
std::string DecodificarIndice(std::string_view bytes, const ChaveCache &esperada, std::string_view chaveHmac) {
    const std::string_view corpo = CorpoAutenticado(bytes, chaveHmac);
    std::string chaveEsperada(Magic(kMagicIndice));
    zip::ByteWriter out(chaveEsperada);
    Chave(out, esperada);
    if (corpo.size() != chaveEsperada.size() + kTamanhoCodigo || corpo.compare(0, 8, Magic(kMagicIndice)) != 0)
        throw CacheRecusado("cache do catálogo desatualizado ou de outro arquivo");
    if (corpo.compare(0, chaveEsperada.size(), chaveEsperada) != 0)
        throw CacheRecusado("cache do catálogo desatualizado (o arquivo mudou desde que foi lido)");
    return std::string(corpo.substr(chaveEsperada.size()));
}

CacheCatalogo::CacheCatalogo(fs::path pasta) : pasta_(std::move(pasta)) {}

// Derived on first use and kept; a failure here throws std::runtime_error, which Acreditar reports
// as a missing key.
const std::string &CacheCatalogo::ChaveHmac() {
    if (!chaveHmac_)
        chaveHmac_ = platform::DeriveUserKey(kPropositoChave);
    return *chaveHmac_;
}

fs::path CacheCatalogo::ArquivoIndice(const std::string &arquivo) {
    // Named by a hash of the archive's path, the same under every key: an index written under another key is
    // found, and named as not believed, rather than left unseen.
    const std::string nome = Hex(Codigo(kChaveNomes, arquivo).substr(0, 16)) + kExtensaoIndice;
    // Names touched through this object are remembered so RemoverNaoUsados keeps them.
    usados_.insert(nome);
    return pasta_ / nome;
}

fs::path CacheCatalogo::ArquivoDiretorio(std::string_view codigo) {
    const std::string nome = Hex(codigo) + kExtensaoDiretorio;
    usados_.insert(nome);
    return pasta_ / nome;
}

namespace {

// Runs `ler`; a refusal becomes its reason in `recusa`.
template <typename Ler> auto Acreditar(std::string &recusa, Ler ler) -> std::optional<decltype(ler())> {
    recusa.clear();
    try {
        return ler();
    } catch (const platform::RefusedFile &e) {
        recusa = std::string("cache do catálogo recusado: ") + e.what();
    } catch (const CacheRecusado &e) {
        recusa = e.what();
    } catch (const std::system_error &e) {
        recusa = "cache do catálogo ilegível: " + e.code().message();
    } catch (const std::runtime_error &e) {
        recusa = std::string("cache do catálogo sem chave: ") + e.what();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> CacheCatalogo::Indice(const ChaveCache &chave, std::string &recusa) {
    recusa.clear();
    std::optional<std::string> codigo;
    bool existe = true;
    codigo = Acreditar(recusa, [&] {
        const fs::path arquivo = ArquivoIndice(chave.arquivo);
        existe = platform::IdentityOf(arquivo).has_value();
        return existe ? DecodificarIndice(platform::ReadRegularFile(arquivo, kMaxBytesIndiceCache), chave, ChaveHmac())
                      : std::string();
    });
    // No index file gives nullopt with an empty recusa, telling "not cached" apart from a refused
    // index.
    if (!existe)
        return std::nullopt;
    return codigo;
}

std::optional<zip::TStoredEntries> CacheCatalogo::Diretorio(const std::string &codigo, std::string &recusa) {
    return Acreditar(recusa, [&] {
        const std::string bytes = platform::ReadRegularFile(ArquivoDiretorio(codigo), kMaxBytesDiretorioCache);
        return DecodificarDiretorio(bytes, codigo, ChaveHmac());
    });
}

std::optional<std::string> CacheCatalogo::PrepararPasta() {
    std::error_code erro;
    fs::create_directories(pasta_, erro);
    if (erro)
        return "pasta do cache " + pasta_.string() + ": " + erro.message();
    // The folder is the owner's alone, and it is a folder, not a link to one.
    struct stat info {};
    // lstat, so a link to a folder is refused; the owner must be the effective user.
    if (::lstat(pasta_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return "pasta do cache " + pasta_.string() + " recusada (não é uma pasta deste usuário)";
    // Group and other permission bits are removed when any are set.
    if ((info.st_mode & 077) != 0 && ::chmod(pasta_.c_str(), 0700) != 0)
        return "pasta do cache " + pasta_.string() + ": " + std::strerror(errno);
    return std::nullopt;
}

std::optional<std::string> CacheCatalogo::Gravar(const ChaveCache &chave, const zip::TStoredEntries &lidas,
                                                 std::string &falha) {
    falha.clear();
    try {
        const std::string diretorio = CodificarDiretorio(lidas, ChaveHmac());
        // Too big to cache: nothing is written and falha stays empty, so it is not reported as a
        // failure.
        if (diretorio.size() > kMaxBytesDiretorioCache)
            return std::nullopt;
        if (std::optional<std::string> problema = PrepararPasta()) {
            falha = *problema;
            return std::nullopt;
        }
        std::string codigo = diretorio.substr(diretorio.size() - kTamanhoCodigo);
        const fs::path arquivoDiretorio = ArquivoDiretorio(codigo);
        std::string recusa;
        // The directory is written only when missing or not believed, and before the index, so an
        // index never names a directory that was not written.
        if (!platform::IdentityOf(arquivoDiretorio) || !Diretorio(codigo, recusa))
            platform::WriteFileAtomically(arquivoDiretorio, diretorio, platform::NewFileAccess::OwnerOnly);
        platform::WriteFileAtomically(ArquivoIndice(chave.arquivo), CodificarIndice(chave, codigo, ChaveHmac()),
                                      platform::NewFileAccess::OwnerOnly);
        return codigo;
    } catch (const std::system_error &e) {
        falha = "cache do catálogo não gravado: " + e.code().message();
    } catch (const std::runtime_error &e) {
        falha = std::string("cache do catálogo não gravado: ") + e.what();
    }
    return std::nullopt;
}

void CacheCatalogo::RemoverNaoUsados() {
    std::error_code erro;
    std::set<std::string> nomeados;
    std::vector<fs::path> diretorios;
    // A listing error ends the loop quietly; whatever was not reached is left in place.
    for (fs::directory_iterator it(pasta_, erro), fim; !erro && it != fim; it.increment(erro)) {
        const std::string nome = it->path().filename().string();
        if (TerminaEm(nome, kExtensaoDiretorio)) {
            diretorios.push_back(it->path());
            continue;
        }
        if (!TerminaEm(nome, kExtensaoIndice))
            continue;
        std::string codigo;
        const std::optional<std::string> arquivo = ArquivoNomeado(it->path(), &codigo);
        // An index is kept when used by this object or when its archive still exists, and the
        // directory it names is kept with it.
        if (usados_.count(nome) || (arquivo && platform::IdentityOf(*arquivo))) {
            nomeados.insert(Hex(codigo) + kExtensaoDiretorio);
            continue;
        }
        std::error_code ignorado;
        fs::remove(it->path(), ignorado);
    }
    // Directories are judged only after every index has been seen, so the set of named directories
    // is complete.
    for (const fs::path &diretorio : diretorios) {
        const std::string nome = diretorio.filename().string();
        if (!usados_.count(nome) && !nomeados.count(nome)) {
            std::error_code ignorado;
            fs::remove(diretorio, ignorado);
        }
    }
}

} // namespace tarvo::restore
