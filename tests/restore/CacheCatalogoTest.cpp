// The catalog's cache: a directory kept is read back field for field; a second catalog of the same archives
// reads the cache and lists the same versions; a cache file that is stale, damaged, another user's, another
// archive's, oversized or a link is not believed (the archive is read instead, and the refusal named); the files
// are the owner's alone, and those of archives that are gone are removed. A copy on an off-site target is kept
// under the version its source gives it, read again when that changes, and never kept without one.
#include "restore/CacheCatalogo.h"
#include "restore/Catalogo.h"

#include "zip/ReadOnlyFile.h"

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tarvo;
using namespace tarvo::testing;

namespace {

// Writes a ZIP archive with Python's zipfile; `arquivos` holds "name=contents" pairs.
void EscreverZip(const fs::path &arquivo, const std::vector<std::pair<std::string, std::string>> &arquivos) {
    std::string script = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n";
    for (const auto &[nome, conteudo] : arquivos)
        script += "    z.writestr(zipfile.ZipInfo('" + nome + "', (2024, 3, 15, 14, 30, 6)), '" + conteudo + "')\n";
    const ProgramResult r = RunProgram({"/usr/bin/python3", "-c", script, arquivo.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::string Versoes(const restore::Catalogo &c) {
    std::string texto;
    for (const auto &[caminho, versoes] : c.Caminhos())
        for (const restore::VersaoArquivo &v : versoes) {
            texto += caminho + " " + std::to_string(v.entrada.uncompressedSize) + " " +
                     std::to_string(v.entrada.crc32) + " " + std::to_string(v.entrada.localHeaderPosition) + " " +
                     fs::path(v.arquivo).filename().string() + " " + std::to_string(v.dataEnd) + " [";
            for (uint32_t p : v.pontos)
                texto += std::to_string(p) + ",";
            texto += "]\n";
        }
    return texto;
}

std::string Avisos(const restore::Catalogo &c) {
    std::string texto;
    for (const restore::AvisoArquivo &a : c.Avisos())
        texto += fs::path(a.arquivo).filename().string() + ": " + a.aviso + "\n";
    return texto;
}

struct CacheCatalogo : ::testing::Test {
    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()}; // this user's key
    fs::path pastaCache = dir / "dados" / "CacheCatalogo";
    std::vector<restore::PontoBackup> pontos;

    void SetUp() override {
        // Three points; the last two archives hold the same directory.
        for (int i = 0; i < 3; ++i) {
            const fs::path arquivo = dir / ("2024010100000" + std::to_string(i) + "_dados.zip");
            EscreverZip(arquivo, {{"pasta/a.txt", i == 0 ? "primeira" : "segunda versão"}, {"pasta/b.txt", "b"}});
            pontos.push_back({"2024010100000" + std::to_string(i), {arquivo.string()}, {}});
        }
    }

    restore::Catalogo Ler(std::optional<uint32_t> soPonto = std::nullopt) {
        restore::CacheCatalogo cache(pastaCache);
        return restore::Catalogo::Ler(pontos, {}, soPonto, &cache);
    }

    std::vector<fs::path> Arquivos(const std::string &extensao) {
        std::vector<fs::path> lista;
        for (const auto &e : fs::directory_iterator(pastaCache))
            if (e.path().extension() == extensao)
                lista.push_back(e.path());
        std::sort(lista.begin(), lista.end());
        return lista;
    }
};

TEST_F(CacheCatalogo, ADirectoryKeptComesBackFieldForField) {
    zip::TStoredEntries lidas;
    lidas.dataEnd = 123456789012ull;
    lidas.warnings = {"12 bytes após o registro final", "campo extra incompleto"};
    zip::StoredEntry a;
    a.name = "pasta/sub/arquivo longo.txt";
    a.rawName = "pasta\\sub\\arquivo longo.txt";
    a.versionMadeBy = 0x031E;
    a.flags = 0x0808;
    a.method = 8;
    a.dosTime = 0x7A3C;
    a.dosDate = 0x5867;
    a.crc32 = 0xDEADBEEF;
    a.compressedSize = 5000000000ull;
    a.uncompressedSize = 6000000000ull;
    a.localHeaderPosition = 7000000000ull;
    a.externalAttributes = 0x81A40000;
    a.unixModified = -5;
    zip::StoredEntry b = a; // shares a prefix with the name before, its raw name is its name
    b.name = b.rawName = "pasta/sub/outro";
    b.unixModified.reset();
    zip::StoredEntry c = b; // shares nothing
    c.name = c.rawName = "x";
    lidas.entries = {a, b, c};

    const std::string chave(32, 'k');
    const std::string bytes = restore::CodificarDiretorio(lidas, chave);
    const std::string codigo = bytes.substr(bytes.size() - 32);
    const zip::TStoredEntries lido = restore::DecodificarDiretorio(bytes, codigo, chave);
    EXPECT_EQ(lido.dataEnd, lidas.dataEnd);
    EXPECT_EQ(lido.warnings, lidas.warnings);
    ASSERT_EQ(lido.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const zip::StoredEntry &x = lido.entries[i], &y = lidas.entries[i];
        EXPECT_EQ(
            std::tie(x.name, x.rawName, x.versionMadeBy, x.flags, x.method, x.dosTime, x.dosDate, x.crc32,
                     x.compressedSize, x.uncompressedSize, x.localHeaderPosition, x.externalAttributes, x.unixModified),
            std::tie(y.name, y.rawName, y.versionMadeBy, y.flags, y.method, y.dosTime, y.dosDate, y.crc32,
                     y.compressedSize, y.uncompressedSize, y.localHeaderPosition, y.externalAttributes, y.unixModified))
            << i;
    }
    // Every cut and every flipped byte is refused, never read as something else.
    for (size_t i = 0; i < bytes.size(); i += 7) {
        std::string danificado = bytes;
        danificado[i] ^= 0x20;
        EXPECT_THROW(restore::DecodificarDiretorio(danificado, codigo, chave), restore::CacheRecusado) << i;
        EXPECT_THROW(restore::DecodificarDiretorio(bytes.substr(0, i), codigo, chave), restore::CacheRecusado) << i;
    }
    EXPECT_THROW(restore::DecodificarDiretorio(bytes, codigo, std::string(32, 'o')), restore::CacheRecusado);
}

TEST_F(CacheCatalogo, TheSecondCatalogReadsTheCacheAndListsTheSame) {
    const restore::Catalogo semCache = restore::Catalogo::Ler(pontos);
    const restore::Catalogo primeiro = Ler();
    EXPECT_EQ(Versoes(primeiro), Versoes(semCache));
    EXPECT_EQ(Avisos(primeiro), "");
    EXPECT_EQ(Arquivos(".indice").size(), 3u);
    EXPECT_EQ(Arquivos(".diretorio").size(), 2u) << "the last two archives have one directory";

    // Owner-only folder and files.
    struct stat st {};
    ASSERT_EQ(::stat(pastaCache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char *extensao : {".indice", ".diretorio"})
        for (const fs::path &arquivo : Arquivos(extensao)) {
            ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << arquivo;
        }

    EXPECT_EQ(Versoes(Ler()), Versoes(semCache));
    EXPECT_EQ(Avisos(Ler()), "");

    // What the cache holds is what the catalog lists: a directory kept for the first archive (under this user's
    // key and its version) that says something else than the archive shows that it was read, not the archive.
    zip::TStoredEntries outro;
    outro.entries.resize(1);
    outro.entries[0].name = outro.entries[0].rawName = "do/cache.txt";
    restore::CacheCatalogo cache(pastaCache);
    std::string falha;
    const std::string arquivo = pontos[0].arquivos[0];
    ASSERT_TRUE(cache.Gravar({arquivo, *platform::IdentityOf(arquivo), {}}, outro, falha)) << falha;
    EXPECT_NE(Versoes(Ler()).find("do/cache.txt"), std::string::npos) << Versoes(Ler());
}

// Archives read from the cache with the directory of the one before share it; the versions and totals listed
// are those of the archives read one by one, whatever the runs of equal directories, a point of two archives
// with one directory, or a path twice in one archive.
TEST_F(CacheCatalogo, RunsOfOneDirectoryListTheSameAsTheArchivesReadOneByOne) {
    const std::vector<std::pair<std::string, std::string>> um = {{"a.txt", "1"}, {"b.txt", "b"}},
                                                           dois = {{"a.txt", "22"}, {"b.txt", "b"}},
                                                           repetido = {{"a.txt", "1"}, {"a.txt", "333"}};
    // Each point: the directories of its archives.
    const std::vector<std::vector<std::vector<std::vector<std::pair<std::string, std::string>>>>> casos = {
        {{um}, {um}, {um}, {dois}, {dois}, {um}},
        {{um, um}, {um}, {um, dois}, {dois, dois}},
        {{repetido}, {repetido}, {um}, {repetido}, {repetido}},
        {{um}, {um, repetido}, {repetido, repetido}, {um}},
    };
    for (size_t caso = 0; caso < casos.size(); ++caso) {
        SCOPED_TRACE(caso);
        pontos.clear();
        fs::remove_all(pastaCache);
        for (size_t p = 0; p < casos[caso].size(); ++p) {
            restore::PontoBackup ponto{"202401010000" + std::to_string(10 + p), {}, {}};
            for (size_t a = 0; a < casos[caso][p].size(); ++a) {
                const fs::path arquivo =
                    dir / (std::to_string(caso) + "_" + std::to_string(p) + "_" + std::to_string(a) + ".zip");
                EscreverZip(arquivo, casos[caso][p][a]);
                ponto.arquivos.push_back(arquivo.string());
            }
            pontos.push_back(ponto);
        }
        const restore::Catalogo semCache = restore::Catalogo::Ler(pontos);
        Ler();
        const restore::Catalogo doCache = Ler();
        EXPECT_EQ(Versoes(doCache), Versoes(semCache));
        ASSERT_EQ(doCache.Totais().size(), semCache.Totais().size());
        for (size_t p = 0; p < semCache.Totais().size(); ++p) {
            EXPECT_EQ(doCache.Totais()[p].entradas, semCache.Totais()[p].entradas) << p;
            EXPECT_EQ(doCache.Totais()[p].bytes, semCache.Totais()[p].bytes) << p;
        }
    }
}

TEST_F(CacheCatalogo, ACacheFileNotToBeBelievedIsNamedAndTheArchiveRead) {
    struct Caso {
        const char *nome;
        std::function<void(CacheCatalogo &)> estragar;
        const char *aviso;
    };
    const std::vector<Caso> casos = {
        {"a damaged index",
         [](CacheCatalogo &t) {
             const fs::path i = t.Arquivos(".indice")[0];
             std::string b = ReadFileBytes(i);
             b[b.size() / 2] ^= 1;
             WriteFileBytes(i, b);
         },
         "não autenticado"},
        {"a damaged directory",
         [](CacheCatalogo &t) {
             for (const fs::path &d : t.Arquivos(".diretorio")) {
                 std::string b = ReadFileBytes(d);
                 b[20] ^= 1;
                 WriteFileBytes(d, b);
             }
         },
         "não autenticado"},
        {"another user's key",
         [](CacheCatalogo &t) {
             fs::remove_all(t.dir / "config");
             fs::create_directories(t.dir / "config");
         },
         "não autenticado"},
        {"an archive rewritten since",
         [](CacheCatalogo &t) {
             EscreverZip(t.pontos[1].arquivos[0], {{"pasta/a.txt", "reescrito"}, {"pasta/b.txt", "b"}});
         },
         "desatualizado"},
        {"another archive's index in its place",
         [](CacheCatalogo &t) {
             const auto indices = t.Arquivos(".indice");
             for (const fs::path &i : indices)
                 if (i != indices[0])
                     fs::copy_file(indices[0], i, fs::copy_options::overwrite_existing);
         },
         "desatualizado"},
        {"a link in an index's place",
         [](CacheCatalogo &t) {
             const auto indices = t.Arquivos(".indice");
             fs::rename(indices[1], t.dir / "fora.indice");
             fs::create_symlink(t.dir / "fora.indice", indices[1]);
         },
         "link simbólico"},
        {"an oversized directory",
         [](CacheCatalogo &t) {
             for (const fs::path &d : t.Arquivos(".diretorio"))
                 fs::resize_file(d, restore::kMaxBytesDiretorioCache + 1);
         },
         "recusado"},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        fs::remove_all(pastaCache);
        for (int i = 0; i < 3; ++i)
            EscreverZip(pontos[i].arquivos[0],
                        {{"pasta/a.txt", i == 0 ? "primeira" : "segunda versão"}, {"pasta/b.txt", "b"}});
        ASSERT_EQ(Avisos(Ler()), "");
        caso.estragar(*this);
        const std::string agora = Versoes(restore::Catalogo::Ler(pontos));
        const restore::Catalogo lido = Ler();
        EXPECT_EQ(Versoes(lido), agora) << "read from the archives, as without a cache";
        EXPECT_NE(Avisos(lido).find(caso.aviso), std::string::npos) << Avisos(lido);
        // The refused file was put right: the next catalog believes the cache again.
        const restore::Catalogo deNovo = Ler();
        EXPECT_EQ(Versoes(deNovo), agora);
        EXPECT_EQ(Avisos(deNovo), "");
    }
}

TEST_F(CacheCatalogo, TheCacheOfAnArchiveThatIsGoneIsRemoved) {
    Ler();
    ASSERT_EQ(Arquivos(".indice").size(), 3u);
    fs::remove(pontos[0].arquivos[0]);
    pontos.erase(pontos.begin());
    Ler(0); // a read of one point keeps the rest
    EXPECT_EQ(Arquivos(".indice").size(), 3u);
    Ler();
    EXPECT_EQ(Arquivos(".indice").size(), 2u);
    EXPECT_EQ(Arquivos(".diretorio").size(), 1u);
    // Another job's archive keeps its cache while it is there.
    pontos.pop_back();
    Ler();
    EXPECT_EQ(Arquivos(".indice").size(), 2u);
}

// Copies "s3://b/<file name>" served from the local archives, each with the version the test gives it; counts the
// bytes read through its readers.
class CopiasLocais final : public restore::FonteArquivos {
public:
    std::map<std::string, std::string> versoes; // name -> version
    std::map<std::string, fs::path> arquivos;   // name -> local file
    uint64_t lidos = 0;

    std::unique_ptr<zip::Stream> Abrir(const std::string &nome) override {
        auto arquivo = std::make_unique<zip::ReadOnlyFile>();
        if (!arquivos.count(nome) || !arquivo->Open(arquivos.at(nome), false))
            return nullptr;
        return std::make_unique<Contado>(std::move(arquivo), lidos);
    }
    std::string Versao(const std::string &nome) const override { return versoes.at(nome); }

private:
    class Contado final : public zip::Stream {
    public:
        Contado(std::unique_ptr<zip::Stream> f, uint64_t &lidos) : f_(std::move(f)), lidos_(lidos) {}
        size_t Read(void *buffer, size_t count) override {
            const size_t n = f_->Read(buffer, count);
            lidos_ += n;
            return n;
        }
        size_t Write(const void *, size_t) override { return 0; }
        using Stream::Write;
        void Seek(uint64_t position) override { f_->Seek(position); }
        uint64_t Position() const override { return f_->Position(); }
        uint64_t Size() override { return f_->Size(); }
        void Truncate(uint64_t) override {}

    private:
        std::unique_ptr<zip::Stream> f_;
        uint64_t &lidos_;
    };
};

TEST_F(CacheCatalogo, ARemoteCopyIsKeptUnderItsVersion) {
    auto copias = std::make_shared<CopiasLocais>();
    std::vector<restore::PontoBackup> remotos;
    for (int i = 0; i < 2; ++i) {
        const std::string nome = "s3://b/" + fs::path(pontos[i].arquivos[0]).filename().string();
        copias->arquivos[nome] = pontos[i].arquivos[0];
        copias->versoes[nome] = "http://127.0.0.1:9000\n\"etag" + std::to_string(i) + "\"\nquando";
        remotos.push_back({pontos[i].carimbo, {nome}, "S3"});
    }
    const std::string semCache = Versoes(restore::Catalogo::Ler(remotos, {}, std::nullopt, nullptr, copias));
    ASSERT_NE(semCache.find("pasta/b.txt"), std::string::npos);
    auto ler = [&] {
        copias->lidos = 0;
        restore::CacheCatalogo cache(pastaCache);
        const restore::Catalogo c = restore::Catalogo::Ler(remotos, {}, std::nullopt, &cache, copias);
        EXPECT_EQ(Versoes(c), semCache);
        return Avisos(c);
    };
    EXPECT_EQ(ler(), "");
    EXPECT_GT(copias->lidos, 0u);
    EXPECT_EQ(ler(), "");
    EXPECT_EQ(copias->lidos, 0u) << "both directories came from the cache";

    struct Caso {
        const char *nome;
        std::string versao;
        const char *aviso;
    };
    const std::string nome = remotos[1].arquivos[0];
    const std::string antes = copias->versoes[nome];
    for (const Caso &caso : {Caso{"another ETag", "http://127.0.0.1:9000\n\"outra\"\nquando", "desatualizado"},
                             Caso{"another server", "http://127.0.0.2:9000\n\"etag1\"\nquando", "desatualizado"},
                             Caso{"no version", "", nullptr}}) {
        SCOPED_TRACE(caso.nome);
        copias->versoes[nome] = antes;
        ler(); // kept again under the first version
        ASSERT_EQ(ler(), "");
        ASSERT_EQ(copias->lidos, 0u);
        copias->versoes[nome] = caso.versao;
        const std::string avisos = ler();
        EXPECT_GT(copias->lidos, 0u) << "read again";
        if (caso.versao.empty()) {
            EXPECT_EQ(avisos, "");
            EXPECT_EQ(ler(), "");
            EXPECT_GT(copias->lidos, 0u) << "a copy with no version is never kept";
        } else {
            EXPECT_NE(avisos.find(caso.aviso), std::string::npos) << avisos;
            EXPECT_EQ(ler(), "");
            EXPECT_EQ(copias->lidos, 0u) << "kept under its new version";
        }
    }
}

} // namespace
