#pragma once
// The job store: the job table dsListaTrabalhos (Jobs.xml), the file-entry table dsListaArquivos (Files.xml,
// a detail of the current job by IDTrabalho) and the settings table dsConfig (Config.xml).
//
// Field names are the ones in the data files ("Descricao", "DataProxBak", "IDTrabalho", "ArquivoSaida", ...).
// The job table's active order is by DataProxBak, earliest first; UsarOrdemFisica(true) switches to the order
// in which rows were added while a caller rewrites DataProxBak of every row.
//
// Stored changes are written to the files atomically after every post or delete and when the tables close,
// so a kill never loses a posted change and never leaves half a file. Inside a batch (JobStore::Lote) posts
// and deletes write nothing; each file that changed is written once when the batch ends. A post or delete whose file
// cannot be written still changes the table, then throws StoreError "Cannot create file \"<path>\". <reason>"; the
// table stays changed and is written again at the next post, delete or close.
//
// The files are shared by every process of the program working on the folder (the window, a scheduled
// --executar, the command line), never last-writer-wins. A write takes the data files' lock
// (TarvoBackup.dados.lock in the folder, an flock the kernel drops with its holder), reads the file as it is on
// disk now, applies onto it what this process changed since it last read or wrote the file (rows inserted, rows
// deleted, and the fields changed, see DataTable::Merge), writes the result atomically and keeps it as the
// table's rows. When both changed the same field of the same row, the later write wins for that field alone.
// Recarregar brings in what others wrote without writing. Files are read without following a link and without
// blocking; a link, anything but a regular file, or a file over kMaxDataFileBytes is refused with its reason.
// Fault injection for the tests: TARVO_ATRASO_GRAVACAO_DADOS_MS (milliseconds, at most 60000) holds every data
// file write, lock taken and temporary written, that long before the rename.
//
// Rules the tables keep:
//   - new job rows get IDTrabalho = MaiorIdTrabalho() + 1, DataProxBak = now, Freq_TimeStep 01:00:00,
//     Freq_TypeIndex 0, Freq_Count 1, Freq_Unidade "Dia(s)", FileMaxCount 12; IDTrabalho is unique (posting a
//     duplicate throws "Key violation." and the row stays in edit mode);
//   - jobs with the same DataProxBak keep their physical order (order of addition) among themselves;
//   - the file-entry table shows the entries of the current job (its IDTrabalho, also while the job is being
//     edited or inserted) in the order they were added, and goes to its first entry when that key changes;
//     a new entry takes the current job's IDTrabalho;
//   - before the job table posts, cancels, starts an edit or insert, deletes or moves, a pending edit of the
//     settings row is posted (or cancelled when nothing in it changed);
//   - when the settings row enters edit mode (not insert): smtpPorta 25 and ftpPorta "21" where empty;
//   - smtpSenha and ftpSenha are plain in memory and protected in Config.xml (plain values in old files are
//     read, and protected at the next write, or at once by ProtegerSenhasEmClaro); a new Config.xml is
//     readable by its owner alone;
//   - the database password kept with a job (the Ordane dump's) lives in Senhas.xml beside the three files,
//     same packet format and atomic saves, fields IDTrabalho and SenhaBanco (protected in the file); its row
//     goes when its job is deleted, so a later job that receives the same IDTrabalho never inherits it;
//   - the off-site targets (S3 buckets each archive is also copied to) live in Destinos.xml, same packet format,
//     atomic and batched saves; a new row gets IDDestino = the largest + 1 and Tipo "S3"; IDDestino is unique;
//     ChaveSecreta is plain in memory and protected in the file (a plain value of a hand-written file is read, and
//     protected at once by ProtegerChavesDestinosEmClaro); a missing file means no target.
#include "store/Listeners.h"
#include "store/Table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::store {

// The lock file of the data files, in their folder.
extern const char *const kTravaDados;

// The database password kept with a job, as read from Senhas.xml.
struct SenhaGuardada {
    enum class Estado {
        Nenhuma,  // the job keeps no password
        Aberta,   // `senha` holds it
        Ilegivel, // kept, but protected with a key this user does not have (or damaged)
    };
    Estado estado = Estado::Nenhuma;
    std::string senha;
};

class JobStore {
public:
    // The data files live in `folder` (the program folder in the program).
    explicit JobStore(std::filesystem::path folder);
    ~JobStore();
    JobStore(const JobStore &) = delete;
    JobStore &operator=(const JobStore &) = delete;

    Table &Trabalhos(); // dsListaTrabalhos
    Table &Arquivos();  // dsListaArquivos: only the current job's entries
    Table &Config();    // dsConfig
    Table &Destinos();  // the off-site targets (Destinos.xml), opened and closed with the three tables

    // abrir=true: (re)open the three tables from their files; false: close them, writing what changed.
    // A file that cannot be read leaves its table closed and is never overwritten; the failure is listed in
    // FalhasAbertura() (one per table) so the caller can report it.
    // Closing a table discards its pending edit and writes its file when the table changed or the file is
    // missing; when that fails the table is closed all the same and the first error is thrown after all three
    // tables were handled.
    void AbrirArquivosDados(bool abrir);
    // A process that only reads the data files (--listar, --estado): closing creates no missing file (a table
    // that changed is still written). Off by default.
    void DefinirSomenteConsulta(bool consulta);
    struct FalhaAbertura {
        std::filesystem::path arquivo;
        std::string mensagem; // the reader's reason
        // What every caller shows: "Erro ao ler o arquivo de dados <arquivo>: <mensagem>".
        std::string Texto() const;
    };
    const std::vector<FalhaAbertura> &FalhasAbertura() const;
    // Opening also removes the temporaries that dead processes left in the folder (platform::
    // RemoveAbandonedTemporaries); these are the log lines naming each one removed or refused.
    const std::vector<std::string> &AvisosAbertura() const;

    // Reads again each open table's file that changed since this process last read or wrote it (another
    // process wrote it) and merges it in: rows and fields others changed are taken, this process's changes not
    // yet written and a pending edit's fields are kept; the listeners are told, and the current row stays
    // current. A file that cannot be read now is listed (its table keeps its rows); nothing is written.
    std::vector<FalhaAbertura> Recarregar();

    // Config.xml was read with smtpSenha or ftpSenha in the clear (an older installation's file): writes it
    // again at once, atomically, with both protected, when the running user owns the file and may replace it
    // (the protection uses that user's key). The window's start and a run call it after opening; --listar,
    // which writes nothing, does not. The result says what to log (never the values).
    struct ProtecaoSenhas {
        enum class Resultado { NadaAFazer, Protegidas, NaoProtegidas };
        Resultado resultado = Resultado::NadaAFazer;
        std::string motivo;        // why they could not be protected
        std::string arquivo{};     // "Destinos.xml" for the targets' secret keys; empty: Config.xml's passwords
        std::string Texto() const; // the log line; empty when there was nothing to do
    };
    ProtecaoSenhas ProtegerSenhasEmClaro();
    // The same for the targets' ChaveSecreta values found in the clear in Destinos.xml.
    ProtecaoSenhas ProtegerChavesDestinosEmClaro();

    // The database password kept with job `idTrabalho` (stored at once; an empty text removes it).
    void GuardarSenhaBanco(int32_t idTrabalho, const std::string &senha);
    SenhaGuardada SenhaBanco(int32_t idTrabalho);

    int32_t MaiorIdTrabalho();
    // A file entry of the current job, posted: `Mascara` is kMascaraTodos for a folder and
    // kMascaraArquivoAssistente for a file when doAssistente, empty otherwise.
    void AdicionarEntrada(const std::string &caminho, bool pasta, bool subpastas, bool doAssistente);
    // "Adicionar pasta": a folder entry with its subfolders and the mask kMascaraTodos, posted.
    void AdicionarPasta(const std::string &caminho);
    // The destination the user chose for the current job (the answer of the destination dialog; nullopt when
    // it was cancelled, which changes nothing and gives false): the job goes into edit mode with ArquivoSaida
    // set, and an unnamed job is named "Trabalho de Backup #<IDTrabalho>". Nothing is posted.
    bool EscolherDestino(const std::optional<std::string> &caminho);
    // "Novo": inserts a job, asks `perguntarDestino` (the destination dialog) and posts the job when a path was
    // chosen; a cancelled dialog, or one that throws, cancels the insert: no job and no identifier used up.
    using PerguntaDestino = std::function<std::optional<std::string>()>;
    bool NovoTrabalho(const PerguntaDestino &perguntarDestino);
    // "máximo": the current job in edit mode with FileMaxCount kManterTodosArquivos; nothing is posted.
    void ManterTodosArquivos();

    // Physical order (order of addition) instead of the next-run order.
    void UsarOrdemFisica(bool fisica);

    // True while any of the three tables is in edit or insert state.
    bool EmEdicao() const;

    // The notices of all three tables (see Table::Listen), for as long as the subscription lives. The rules
    // of the store (the detail link) have run before any listener is told. The store's own end tells nobody.
    [[nodiscard]] Subscription Listen(TableListener listener);

    // A batch of posts (a reschedule, any loop that posts many rows): while one is open, posts and deletes
    // change the tables but write no file; when the outermost batch ends, each data file that changed is
    // written once, atomically. A kill inside the batch leaves every file as it was before the batch, and
    // the rename makes a file go from its old content to its new one at once (each file on its own: a batch
    // that changes two files may be cut between the two renames). Changes posted before the batch were
    // written by their own posts. Batches nest; only the outermost one writes.
    class Lote {
    public:
        explicit Lote(JobStore &store);
        // Ends the batch if Concluir did not: writes what changed, swallowing a failure (the table stays
        // changed and is written again at the next post, delete or close).
        ~Lote();
        Lote(const Lote &) = delete;
        Lote &operator=(const Lote &) = delete;
        // Ends the batch now; a file that cannot be written throws StoreError as a post does, after the
        // other files were written.
        void Concluir();

    private:
        JobStore *store_;
    };

    // The clock used for new-row defaults (DataProxBak = now); nullptr: the system clock.
    void SetClock(const platform::Clock *clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// AfterEvent_Aguard of the current job: a text field read by TextReadsAsTrue (FieldConversion.h).
bool LerAguardarApos(const Table &trabalhos);

} // namespace tarvo::store
