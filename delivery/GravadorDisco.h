#pragma once
// The disc copy (burner DiscBurner1), on libburn and libisofs: every archive handed to it is written alone, in
// the root folder of a fresh ISO 9660 + Joliet image, to the selected drive after a quick erase of the disc.
// Writing goes on in the background; the burner's messages and the end of writing come back to the main
// thread, in the order they arose, through DespacharEventos.
//
// The drive list holds the drives libburn finds and, after them, the file-backed drives named in
// TARVO_GRAVADORES ("stdio:/srv/discos/copia.iso;stdio:/tmp/outra.iso"), which libburn writes like a disc.
//
// A copy requested while the previous one is still writing waits for that one to end (the window keeps
// handling its events meanwhile): one drive holds one image and one writing process at a time.
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::run {
class RunLog;
}

namespace tarvo::delivery {

// Burner settings, fixed for the whole program.
inline constexpr int kCacheSize = 4194304; // read-ahead cache between the archive and the drive
inline constexpr bool kUnderrunProtection = true;
inline constexpr bool kFinalizeDisc = false; // the disc is left open
inline constexpr bool kTestWrite = false;
inline constexpr bool kPerformOPC = false;
inline constexpr int kReadSpeed = 0, kWriteSpeed = 0; // left to the drive
inline constexpr int kMaxArquivosImagem = 65535, kMaxPastasImagem = 8191;

class GravadorDisco {
public:
    // `processarEventos` lets the window handle its pending events while the copy waits for the drive.
    // `enderecosExtras`: file-backed drives ("stdio:/path") listed after the real ones. `procurarUnidades`
    // false skips the scan for real drives (only the extra addresses are listed).
    GravadorDisco(run::RunLog &log, std::function<void()> processarEventos, std::vector<std::string> enderecosExtras,
                  bool procurarUnidades = true);
    virtual ~GravadorDisco(); // waits for a write in progress to end

    GravadorDisco(const GravadorDisco &) = delete;
    GravadorDisco &operator=(const GravadorDisco &) = delete;

    // Initialises the device layer, logs the device list (one entry per line, level 0), fills the drop-down list
    // and selects its first entry. When the layer cannot be initialised, logs
    // ">>> Não será possível gravar em CD/DVD." and leaves the list empty.
    void ListarGravadores();
    // The drop-down list's entries.
    const std::vector<std::string> &Unidades() const { return textos_; }

    // Makes the entry the burner's device and logs ">>> SELECTING " with it (handler cbDrivesChange).
    void SelecionarGravador(const std::string &entrada);
    const std::string &UnidadeAtual() const { return textoAtual_; }

    // Quick-erases the disc, builds the image with the archive in its root, logs "Gravando arquivo: ", prepares
    // and starts writing; returns once writing has started. Failures of the drive, the image or the writing are
    // reported as burner messages and by the write-done event, never raised.
    void GravarCopiaDisco(const std::string &arquivo);

    // The burner's running commentary (level 0, the kind ignored) and the end of writing.
    void DiscBurner1DebugMessage(const std::string &mensagem, const std::string &tipo);
    void DiscBurner1WriteDone(const std::string &erro);

    // Main thread: hands the burner's queued messages and write-done events to the two handlers above, in order.
    void DespacharEventos();
    // Called on the burner's thread whenever an event was queued (the window wakes its main thread with it).
    std::function<void()> AoEnfileirar;

    bool Gravando() const { return gravando_; }
    // Blocks until the write in progress (if any) has ended and its events were handled.
    void AguardarGravacao();

protected:
    // Initialises libburn and libisofs; false when the device layer is not available.
    virtual bool IniciarBiblioteca();

private:
    struct Evento {
        bool fim;
        std::string texto;
        std::string tipo;
    };
    struct Trabalho; // one copy's drive, image and write structures
    struct Unidade {
        std::string texto;
        std::string endereco;
    };

    void Enfileirar(Evento e);
    // Queues libburn's pending messages; true when one said that libburn was still busy with an earlier job.
    bool RecolherMensagens(std::string *ultimoErro);
    void Falhar(const std::string &erro);
    void Acompanhar(Trabalho *trabalho);

    run::RunLog &log_;
    std::function<void()> processarEventos_;
    std::vector<std::string> enderecosExtras_;
    bool procurarUnidades_;
    bool iniciada_ = false;

    std::vector<Unidade> unidades_;
    std::vector<std::string> textos_;
    std::string textoAtual_;
    std::string enderecoAtual_;

    std::mutex mutex_;
    std::deque<Evento> fila_;
    bool despachando_ = false;
    std::atomic<bool> gravando_{false};
    std::thread acompanhamento_;
};

// TARVO_GRAVADORES split at ';' (empty pieces dropped).
std::vector<std::string> GravadoresDoAmbiente();

} // namespace tarvo::delivery
