/*
 * Restores the chosen stored paths of one catalog point below a target folder. Restaurar picks the
 * paths through SelecionarCaminhos, which matches normalized choices with CorrespondeEscolha, then
 * hands them to a Restaurador. The Restaurador opens the target, makes the folders in catalog
 * order on the calling thread, and then shares the files among up to four workers that draw
 * indices from one atomic counter. For each file it walks the folders one at a time from the
 * target's descriptor without following links, and compares any existing file by size and CRC-32.
 * It writes the file through the worker's own Leitores into an unnamed or hidden, locked temporary
 * file, stamps the entry's time on it, names it and sets its mode. The totals, the log and the set
 * of cleaned folders are shared under one mutex.
 */
#include "restore/Restauracao.h"

#include "platform/AtomicFile.h"
#include "restore/NomeSeguro.h"
#include "restore/TemporarioRestauro.h"
#include "zip/EntryReader.h"
#include "zip/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <isa-l/crc.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvo::restore {
namespace {

// The read-only attribute bit of the entry's external attributes. ModoDe consults it only when the
// entry has no Unix mode, and only for files.
constexpr uint32_t kAtributoSomenteLeitura = 0x01;
// When a worker's Leitores already holds this many archives, Abrir drops them all before opening
// the next one.
constexpr size_t kMaxArquivosAbertos = 64;
// A 1 MiB buffer for TamanhoECrc's reads.
constexpr size_t kBlocoLeitura = size_t(1) << 20;
// Caps the worker threads, the calling thread included.
constexpr unsigned kMaxTrabalhadores = 4;

// A descriptor closed when it goes.
class Descritor {
public:
    // -1 stands for no descriptor. A move leaves the source at -1, so exactly one owner closes it.
    explicit Descritor(int fd = -1) : fd_(fd) {}
    Descritor(Descritor &&o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    // The self-move check matters: without it, Fechar would close the descriptor before it is
    // taken back.
    Descritor &operator=(Descritor &&o) noexcept {
        if (this != &o) {
            Fechar();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    ~Descritor() { Fechar(); }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    void Fechar() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

std::string Erro(int codigo) {
    return std::generic_category().message(codigo);
}

// The umask can only be read by setting it, so it is set to 0 and put straight back. The
// constructor calls this once, before any worker starts.
mode_t MascaraAtual() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// With a Unix mode of 0104755 the result is 0755, because the set-id and sticky bits fall away.
// Without one and with mask 022, a file gets 0644, or 0444 when the read-only bit is set, and a
// folder gets 0755.
mode_t ModoDe(const zip::StoredEntry &entrada, bool pasta, mode_t mascara) {
    if (const std::optional<uint32_t> modo = entrada.UnixMode())
        return static_cast<mode_t>(*modo & 0777);
    mode_t modo = (pasta ? 0777 : 0666) & ~mascara;
    if (!pasta && (entrada.externalAttributes & kAtributoSomenteLeitura))
        modo &= ~mode_t(0222);
    return modo;
}

// tv_nsec stays 0. The DOS date goes in the high 16 bits and the time in the low 16 before
// conversion.
struct timespec MomentoDe(const zip::StoredEntry &entrada) {
    struct timespec t {};
    if (entrada.unixModified)
        t.tv_sec = static_cast<time_t>(*entrada.unixModified);
    else
        t.tv_sec = platform::ToTimeT(platform::FromDosDateTime((uint32_t(entrada.dosDate) << 16) | entrada.dosTime));
    return t;
}

// The size and CRC-32 of a regular file opened in `pasta` without following a link; false when it cannot be read.
bool TamanhoECrc(int pasta, const std::string &nome, uint64_t &tamanho, uint32_t &crc) {
    // O_NOFOLLOW makes a link put in the file's place fail instead of being read.
    Descritor fd(::openat(pasta, nome.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok())
        return false;
    std::vector<unsigned char> bloco(kBlocoLeitura);
    tamanho = 0;
    crc = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), bloco.data(), bloco.size());
        // An interrupted read is retried and is not counted as a failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // The CRC starts at 0 and is chained block by block, giving the value compared with the
        // entry's crc32.
        crc = crc32_gzip_refl(crc, bloco.data(), static_cast<size_t>(n));
        tamanho += static_cast<uint64_t>(n);
    }
}

// The default opener makes an owner-only unnamed file in the folder. It fails on file systems
// without O_TMPFILE, and then the caller falls back to a hidden name.
int AbrirSemNomePadrao(int pasta) {
    return ::openat(pasta, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

// Atomic, so SetAbrirSemNome can swap the opener while workers load it.
std::atomic<AbrirSemNome> abrirSemNome{AbrirSemNomePadrao};

// Renames without replacing what is there; where the file system cannot promise that, a plain rename (the name
// was free a moment ago).
int RenomearSemSubstituir(int pasta, const char *de, const char *para) {
    // RENAME_NOREPLACE makes the call fail with EEXIST when the name is taken, and that failure is
    // returned. EINVAL or ENOSYS means the flag itself is unsupported.
    if (::renameat2(pasta, de, pasta, para, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    return ::renameat(pasta, de, pasta, para);
}

// The archives one worker has open, each with a position of its own: local files, or through the catalog's
// source of the archives that are not.
class Leitores {
public:
    // A null source means every archive is opened as a local file.
    explicit Leitores(FonteArquivos *remotos) : remotos_(remotos) {}

    // Null with errno set (or the medium's failure in `falha`) when it cannot be opened.
    zip::Stream *Abrir(const std::string &caminho, std::string &falha) {
        // Archives are cached by path, so a worker reuses its own Stream and no other thread moves
        // that Stream's position.
        auto it = abertos_.find(caminho);
        if (it != abertos_.end())
            return it->second.get();
        // Clearing destroys every cached Stream. A pointer returned earlier is used only within
        // one file's restore, before the next Abrir.
        if (abertos_.size() >= kMaxArquivosAbertos)
            abertos_.clear();
        std::unique_ptr<zip::Stream> aberto;
        try {
            // The catalog's source is asked first. A null result means the archive is local and
            // falls through to ReadOnlyFile.
            if (remotos_)
                aberto = remotos_->Abrir(caminho);
        } catch (const std::system_error &e) {
            falha = e.what();
            return nullptr;
        }
        if (!aberto) {
            auto arquivo = std::make_unique<zip::ReadOnlyFile>();
            if (!arquivo->Open(caminho, false)) {
                falha = Erro(errno);
                return nullptr;
            }
            aberto = std::move(arquivo);
        }
        // The new Stream is cached and a pointer to it returned; the map keeps ownership.
        return abertos_.emplace(caminho, std::move(aberto)).first->second.get();
    }
    // The scratch buffers are reused by ReadEntryData for every entry this worker reads.
    zip::EntryScratch &Rascunho() { return rascunho_; }

private:
    FonteArquivos *remotos_;
    std::map<std::string, std::unique_ptr<zip::Stream>> abertos_;
    zip::EntryScratch rascunho_;
};

class Restaurador {
public:
    Restaurador(const Catalogo &catalogo, const PedidoRestauracao &pedido, const RegistroRestauracao &registro)
        : catalogo_(catalogo), pedido_(pedido), registro_(registro), mascara_(MascaraAtual()) {}

    TotaisRestauracao Executar(const std::vector<std::string> &caminhos) {
        // Without a target, stored paths go back below the root.
        const fs::path alvo = pedido_.para ? *pedido_.para : fs::path("/");
        std::error_code ec;
        // An error here is ignored; the open just below reports the folder that could not be
        // reached.
        if (pedido_.para)
            fs::create_directories(alvo, ec);
        // Every later path is opened relative to this descriptor, so the target is resolved only
        // once.
        base_ = Descritor(::open(alvo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!base_.ok()) {
            registro_("Erro: não foi possível abrir a pasta de destino " + alvo.string() + ": " + Erro(errno), 0);
            totais_.erros++;
            return totais_;
        }
        alvo_ = alvo.string();
        // alvo_ serves only the log text, so a trailing slash is added for display.
        if (alvo_.back() != '/')
            alvo_ += '/';
        registro_("Restaurando " + std::to_string(caminhos.size()) + " item(ns) do backup de " +
                      catalogo_.Pontos()[pedido_.ponto].carimbo + " em " + alvo_,
                  0);
        // Folders first, in order, so the workers find them made; then the files on every core (at most four):
        // inflating is most of a restore's work.
        std::vector<std::pair<const std::string *, const VersaoArquivo *>> arquivos;
        Leitores leitores(catalogo_.Remotos().get());
        for (const std::string &caminho : caminhos) {
            // Every path that SelecionarCaminhos keeps has a version at the point, so the result
            // is used without a check. Folders are restored here, before any worker starts, so a
            // file's parents exist first.
            const VersaoArquivo *versao = catalogo_.VersaoNoPonto(caminho, pedido_.ponto);
            if (versao->entrada.IsFolder())
                RestaurarUm(leitores, caminho, *versao);
            else
                arquivos.emplace_back(&caminho, versao);
        }
        // Each fetch_add hands one index, and so one file, to exactly one worker.
        std::atomic<size_t> proximo{0};
        std::atomic<uint64_t> naoIniciados{0};
        auto trabalhar = [&] {
            Leitores meus(catalogo_.Remotos().get());
            // After cancellation the workers keep draining the indices so each remaining file is
            // counted. If the flag is seen when index 3 of 10 is drawn, indices 3 to 9 add 7.
            for (size_t i; (i = proximo.fetch_add(1)) < arquivos.size();) {
                if (pedido_.cancelar && pedido_.cancelar->load()) {
                    naoIniciados.fetch_add(1);
                    continue;
                }
                RestaurarUm(meus, *arquivos[i].first, *arquivos[i].second);
                // Called outside the mutex, possibly from several threads at once.
                if (pedido_.aoConcluirArquivo)
                    pedido_.aoConcluirArquivo(arquivos[i].second->entrada.uncompressedSize);
            }
        };
        // hardware_concurrency may return 0; the clamp keeps the count between 1 and 4.
        const unsigned nucleos = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxTrabalhadores);
        std::vector<std::thread> trabalhadores;
        // k starts at 1 because the calling thread also works. There are never more threads than
        // files: 2 files on 8 cores start one extra thread.
        for (unsigned k = 1; k < nucleos && k < arquivos.size(); ++k) {
            try {
                trabalhadores.emplace_back(trabalhar);
            } catch (const std::system_error &) {
                break; // fewer workers: the others take more files
            }
        }
        trabalhar();
        for (std::thread &t : trabalhadores)
            t.join();
        // All workers have been joined, so the totals are read without the lock.
        totais_.naoIniciados = naoIniciados.load();
        if (totais_.naoIniciados > 0)
            registro_(
                "Restauração cancelada: " + std::to_string(totais_.naoIniciados) + " arquivo(s) não restaurado(s).", 0);
        registro_("Restauração concluída: " + std::to_string(totais_.restaurados) + " restaurado(s), " +
                      std::to_string(totais_.jaNoLugar) + " já no lugar, " + std::to_string(totais_.mantidos) +
                      " mantido(s), " + std::to_string(totais_.recusados) + " recusado(s), " +
                      std::to_string(totais_.danificados) + " danificado(s), " + std::to_string(totais_.erros) +
                      " erro(s).",
                  0);
        return totais_;
    }

private:
    // One line of the log and one more of its kind in the totals; the workers share both.
    void Contar(uint64_t TotaisRestauracao::*campo, const std::string &texto, uint64_t bytes = 0) {
        // The same lock serializes every call to registro_ made through Contar, so the log
        // callback is not entered from two threads at once.
        std::lock_guard<std::mutex> trava(mutex_);
        registro_(texto, 1);
        // The pointer to member chooses which counter this line adds to.
        ++(totais_.*campo);
        totais_.bytes += bytes;
    }

    void RestaurarUm(Leitores &leitores, const std::string &caminho, const VersaoArquivo &versao) {
        // A refused name is counted before anything on disk is touched.
        const NomeRestauravel nome = AnalisarNome(caminho);
        if (nome.Recusado()) {
            Contar(&TotaisRestauracao::recusados, "Recusado (" + nome.motivo + "): " + caminho);
            return;
        }
        // A trailing slash in the stored name or a folder entry both make this a folder.
        const bool pasta = nome.pasta || versao.entrada.IsFolder();
        // For "a/b/c.txt" two folders are made or entered, and c.txt is restored into b. A folder
        // also enters its own last part.
        const size_t pastas = pasta ? nome.partes.size() : nome.partes.size() - 1;
        std::string mostrado = alvo_;
        Descritor atual;
        // atual owns the current folder's descriptor. Each move into it closes the previous
        // folder, and fd starts at the target.
        int fd = base_.get();
        for (size_t i = 0; i < pastas; ++i) {
            const std::string &parte = nome.partes[i];
            mostrado += parte + "/";
            // EEXIST is accepted here, because the openat below refuses whatever exists if it is a
            // link or not a folder.
            if (::mkdirat(fd, parte.c_str(), 0777 & ~mascara_) != 0 && errno != EEXIST) {
                Contar(&TotaisRestauracao::erros, "Erro ao criar a pasta " + mostrado + ": " + Erro(errno));
                return;
            }
            // O_NOFOLLOW with O_DIRECTORY makes a symbolic link fail, so the walk cannot leave the
            // target.
            Descritor proxima(::openat(fd, parte.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!proxima.ok()) {
                // errno is saved before fstatat can overwrite it.
                const int codigo = errno;
                struct stat st {};
                // fstatat tells a link, which is a refusal, from any other failure to open, which
                // is an error.
                if (::fstatat(fd, parte.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                    Contar(&TotaisRestauracao::recusados,
                           "Recusado (o caminho passa por um link simbólico: " + mostrado + "): " + caminho);
                } else {
                    Contar(&TotaisRestauracao::erros, "Erro ao abrir a pasta " + mostrado + ": " + Erro(codigo));
                }
                return;
            }
            atual = std::move(proxima);
            fd = atual.get();
        }
        // Folders get neither mode nor time here.
        if (pasta)
            return; // folders are made on the way; their entries carry nothing else worth a line
        RestaurarArquivo(leitores, fd, nome.partes.back(), mostrado + nome.partes.back(), caminho, versao);
    }

    void RestaurarArquivo(Leitores &leitores, int pasta, const std::string &nome, const std::string &mostrado,
                          const std::string &caminho, const VersaoArquivo &versao) {
        // Passes the folder's display path: mostrado with the file name cut off.
        LimparPasta(pasta, mostrado.substr(0, mostrado.size() - nome.size()));
        const zip::StoredEntry &entrada = versao.entrada;
        std::string destino = nome;
        bool substituir = false;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at the name itself, so a link there is seen as a link.
        if (::fstatat(pasta, nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) {
                Contar(&TotaisRestauracao::recusados, "Recusado (o destino é um link simbólico): " + mostrado);
                return;
            }
            if (!S_ISREG(st.st_mode)) {
                Contar(&TotaisRestauracao::recusados, "Recusado (o destino existe e não é um arquivo): " + mostrado);
                return;
            }
            uint64_t tamanho = 0;
            uint32_t crc = 0;
            // Comparing st_size first skips reading a file whose size already differs. Only a full
            // read with an equal size and CRC counts as already in place.
            if (uint64_t(st.st_size) == entrada.uncompressedSize && TamanhoECrc(pasta, nome, tamanho, crc) &&
                tamanho == entrada.uncompressedSize && crc == entrada.crc32) {
                Contar(&TotaisRestauracao::jaNoLugar, "Já no lugar: " + mostrado);
                return;
            }
            switch (pedido_.seExistir) {
            case SeExistir::Manter:
                Contar(&TotaisRestauracao::mantidos, "Mantido o arquivo existente: " + mostrado);
                return;
            case SeExistir::Substituir:
                substituir = true;
                break;
            case SeExistir::Ambos:
                // "rel.txt" is written as "rel (restaurado AAAA-MM-DD hhmmss).txt" beside the
                // existing file.
                destino = NomeRestaurado(nome, pedido_.agora);
                break;
            }
        } else if (errno != ENOENT) {
            Contar(&TotaisRestauracao::erros, "Erro ao examinar " + mostrado + ": " + Erro(errno));
            return;
        }

        std::string falhaAbertura;
        // The archive is opened only once the file is known to need writing.
        zip::Stream *arquivo = leitores.Abrir(versao.arquivo, falhaAbertura);
        if (!arquivo) {
            Contar(&TotaisRestauracao::erros, "Erro ao abrir o backup " + versao.arquivo + ": " + falhaAbertura);
            return;
        }
        // Unnamed until whole; where the file system has no unnamed files, a hidden name of our own. Locked
        // while it is ours to finish (and owner-only until then), so a restore that finds it later can tell
        // whether its writer is still at work.
        std::string temporario;
        platform::FileLock trava;
        Descritor saida(abrirSemNome.load()(pasta));
        if (saida.ok()) {
            try {
                trava = platform::FileLock::TryAcquireOpen(saida.get());
            } catch (const std::system_error &e) {
                Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(e.code().value()));
                return;
            }
        } else {
            // The fallback fills temporario with the hidden name and takes its lock into trava.
            saida = Descritor(CriarTemporarioRestauro(pasta, temporario, trava));
            if (!saida.ok()) {
                Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(errno));
                return;
            }
        }
        // Only a hidden name needs removing; an unnamed file disappears when saida closes.
        auto descartar = [&] {
            if (!temporario.empty())
                ::unlinkat(pasta, temporario.c_str(), 0);
        };
        int erroEscrita = 0;
        zip::EntryReadResult lido = zip::EntryReadResult::Ok;
        try {
            // Inflated bytes go to the sink as they come; a sink answering false yields
            // SinkRefused, handled below.
            lido = zip::ReadEntryData(
                *arquivo, entrada, versao.dataEnd,
                [&](const char *bytes, size_t n) {
                    if (platform::WriteAll(saida.get(), std::string_view(bytes, n)))
                        return true;
                    // Saved so the message gives the write's own error.
                    erroEscrita = errno;
                    return false;
                },
                leitores.Rascunho());
        } catch (const std::system_error &e) {
            descartar();
            Contar(&TotaisRestauracao::erros, "Erro ao ler o backup " + versao.arquivo + ": " + e.what());
            return;
        }
        if (lido == zip::EntryReadResult::SinkRefused) {
            descartar();
            Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(erroEscrita));
            return;
        }
        // Any other result means the entry could not be read intact. The temporary file is
        // dropped, so no name ever points at partial data.
        if (lido != zip::EntryReadResult::Ok) {
            descartar();
            Contar(&TotaisRestauracao::danificados, "Danificado (" + zip::EntryReadText(lido) +
                                                        "), não restaurado: " + caminho + " em " + versao.arquivo);
            return;
        }
        const struct timespec momento = MomentoDe(entrada);
        // Access and modification times both take the entry's time.
        const struct timespec tempos[2] = {momento, momento};
        if (::futimens(saida.get(), tempos) != 0) {
            descartar();
            Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(errno));
            return;
        }
        // An empty temporario means the file is still unnamed.
        if (temporario.empty()) {
            // Give the unnamed file a name: the final one when nothing may be there, else a hidden one to rename.
            const std::string viaProc = "/proc/self/fd/" + std::to_string(saida.get());
            // linkat cannot overwrite, so a replacement is linked under a hidden name and renamed
            // over the target. Otherwise it is linked straight to destino and fails with EEXIST if
            // something appeared there meanwhile.
            const std::string nomeLigado = substituir ? NovoNomeTemporarioRestauro() : destino;
            // The /proc path with AT_SYMLINK_FOLLOW links the open unnamed file itself, not the
            // magic link.
            if (::linkat(AT_FDCWD, viaProc.c_str(), pasta, nomeLigado.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(errno));
                return;
            }
            // After a direct link there is nothing to rename, so the step below is skipped.
            temporario = substituir ? nomeLigado : std::string();
        }
        // A replacement uses a plain renameat, which replaces the existing file in one step;
        // otherwise the rename refuses a taken name where the file system allows it.
        if (!temporario.empty() &&
            (substituir ? ::renameat(pasta, temporario.c_str(), pasta, destino.c_str())
                        : RenomearSemSubstituir(pasta, temporario.c_str(), destino.c_str())) != 0) {
            const int codigo = errno;
            descartar();
            Contar(&TotaisRestauracao::erros, "Erro ao gravar " + mostrado + ": " + Erro(codigo));
            return;
        }
        // The mode once the file has its name: a hidden file left by a kill stays owner-only, readable by the
        // restore that removes it.
        if (::fchmod(saida.get(), ModoDe(entrada, false, mascara_)) != 0) {
            Contar(&TotaisRestauracao::erros, "Erro ao aplicar as permissões de " + mostrado + ": " + Erro(errno));
            return;
        }
        // When Ambos chose another name, the log shows that name in the same folder.
        Contar(&TotaisRestauracao::restaurados,
               "Restaurado: " +
                   (destino == nome ? mostrado : mostrado.substr(0, mostrado.size() - nome.size()) + destino),
               entrada.uncompressedSize);
    }

    // Once per folder a file is restored into: the hidden files that restores killed there left behind.
    void LimparPasta(int pasta, const std::string &mostrada) {
        // Keyed by device and inode, so a folder reached through different paths is cleaned once.
        struct stat info {};
        if (::fstat(pasta, &info) != 0)
            return;
        {
            std::lock_guard<std::mutex> trava(mutex_);
            // Only the first thread to insert the key cleans the folder; the others return at
            // once.
            if (!pastasLimpas_.insert({info.st_dev, info.st_ino}).second)
                return;
        }
        // The removal runs outside the lock, which is held only for each log line.
        for (const std::string &nome : RemoverTemporariosAbandonados(pasta)) {
            std::lock_guard<std::mutex> trava(mutex_);
            registro_("Removido o arquivo temporário de uma restauração interrompida: " + mostrada + nome, 1);
        }
    }

    // References: the catalog, the request and the log callback must outlive the restore.
    const Catalogo &catalogo_;
    const PedidoRestauracao &pedido_;
    const RegistroRestauracao &registro_;
    const mode_t mascara_;
    Descritor base_;
    std::string alvo_;
    TotaisRestauracao totais_;
    std::mutex mutex_;
    std::set<std::pair<dev_t, ino_t>> pastasLimpas_;
};

} // namespace

// Slashes are stripped from both ends of NomeOriginal's result. A path of only slashes becomes
// empty, which chooses everything.
std::string NormalizarEscolha(std::string caminho) {
    caminho = NomeOriginal(caminho);
    while (!caminho.empty() && caminho.front() == '/')
        caminho.erase(0, 1);
    while (!caminho.empty() && caminho.back() == '/')
        caminho.pop_back();
    return caminho;
}

// The choice "home/a" matches "home/a", "home/a/" and "home/a/x", but not "home/ab", because the
// character after the prefix must be '/'.
bool CorrespondeEscolha(const std::string &nomeGuardado, const std::string &escolha) {
    const std::string original = NomeOriginal(nomeGuardado);
    return escolha.empty() || original == escolha || original == escolha + "/" ||
           (original.size() > escolha.size() && original.compare(0, escolha.size(), escolha) == 0 &&
            original[escolha.size()] == '/');
}

std::vector<std::string> SelecionarCaminhos(const Catalogo &catalogo, uint32_t ponto,
                                            const std::vector<std::string> &caminhos,
                                            std::vector<std::string> *semCorrespondencia) {
    std::vector<std::string> escolhas;
    for (const std::string &c : caminhos)
        escolhas.push_back(NormalizarEscolha(c));
    // With no paths given, one empty choice matches every path.
    if (escolhas.empty())
        escolhas.emplace_back(); // everything
    std::vector<bool> usada(escolhas.size(), false);
    std::vector<std::string> selecionados;
    for (const auto &[caminho, versoes] : catalogo.Caminhos()) {
        // Paths with no version at this point are never selected.
        if (!catalogo.VersaoNoPonto(caminho, ponto))
            continue;
        bool algum = false;
        // No break, so every choice that matches is marked as used.
        for (size_t i = 0; i < escolhas.size(); ++i) {
            if (CorrespondeEscolha(caminho, escolhas[i])) {
                usada[i] = true;
                algum = true;
            }
        }
        if (algum)
            selecionados.push_back(caminho);
    }
    // usada lines up with caminhos, since there is one choice per path. When caminhos is empty
    // this loop does not run.
    if (semCorrespondencia) {
        for (size_t i = 0; i < caminhos.size(); ++i)
            if (!usada[i])
                semCorrespondencia->push_back(caminhos[i]);
    }
    return selecionados;
}

std::string NomeRestaurado(const std::string &nome, platform::TDateTime agora) {
    const platform::DateParts p = platform::DecodeDateTime(agora);
    char marca[64];
    std::snprintf(marca, sizeof marca, " (restaurado %04d-%02d-%02d %02d%02d%02d)", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    const size_t ponto = nome.find_last_of('.');
    // The mark goes before the last dot. "foto.tar.gz" becomes "foto.tar (restaurado …).gz", while
    // ".bashrc" (dot at 0) and "LEIA" (no dot) get it at the end.
    const size_t at = ponto != std::string::npos && ponto > 0 ? ponto : nome.size();
    return nome.substr(0, at) + marca + nome.substr(at);
}

void SetAbrirSemNome(AbrirSemNome abrir) {
    // A null opener puts the default back.
    abrirSemNome = abrir ? abrir : AbrirSemNomePadrao;
}

TotaisRestauracao Restaurar(const Catalogo &catalogo, const PedidoRestauracao &pedido,
                            const RegistroRestauracao &registro) {
    Restaurador restaurador(catalogo, pedido, registro);
    // No list of unmatched choices is asked for here.
    return restaurador.Executar(SelecionarCaminhos(catalogo, pedido.ponto, pedido.caminhos));
}

} // namespace tarvo::restore
