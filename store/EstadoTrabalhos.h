#pragma once
// The state of each job's last run, kept in "EstadoTrabalhos.xml" beside the data files (in the same packet
// format, outside their field lists): when the last run started and ended, how it ended, its error text, the
// newest archive it wrote and whether that archive verified, and when the job last made a good backup.
//
// The file is rewritten whole (temporary file and rename) at the start and after the end of each run, under a
// lock on the folder, so two programs that finish runs at once (the window and a scheduled --executar) both keep
// their row. The start leaves a mark (when) that the end replaces, and the run holds a lock of its job meanwhile
// (".EstadoTrabalhos-<IDTrabalho>.lock" beside the file, released by the kernel however the run ends): a mark
// without a holder is a run whose end could not be recorded (killed, the file unwritable at the end), and leaves
// its job's state unknown instead of the previous one.
#include "platform/DateTime.h"
#include "platform/FileLock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarvo::store {

enum class DesfechoExecucao {
    Sucesso,             // every entry archived (and verified, when the check is on)
    SucessoComIgnorados, // files that could not be read were left out
    Cancelado,
    Falhou, // an archive could not be written or failed its check, or an error ended the run
};

// The word kept in the file and shown by --estado: "sucesso", "sucesso com arquivos ignorados", "cancelado",
// "falhou".
const char *TextoDesfecho(DesfechoExecucao desfecho);

struct EstadoTrabalho {
    int32_t idTrabalho = 0;
    platform::TDateTime inicio = 0, fim = 0;
    DesfechoExecucao desfecho = DesfechoExecucao::Sucesso;
    std::string erro;                       // the first error of the run (empty when none)
    std::string arquivoMaisRecente;         // the last archive the run wrote (empty when none)
    std::optional<uint64_t> tamanhoArquivo; // its size once written; none in a state of an older version
    bool verificado = false;                // every archive of the run passed the check after writing
    // The end of the newest run that made a good backup (a success: nothing left out, nothing failed).
    std::optional<platform::TDateTime> ultimoBackupBom;
    // A run that started after the state above and whose end is not recorded: when it started, and (as read,
    // never stored) whether a living run still holds its job's lock.
    std::optional<platform::TDateTime> inicioPendente;
    bool emAndamento = false;

    // Whether the fields above hold a recorded run (false in a row that holds only the mark of a first run).
    bool execucaoRegistrada = true;
};

class EstadoTrabalhos {
public:
    static constexpr const char *kNomeArquivo = "EstadoTrabalhos.xml";

    // The file lives in `pasta` (the folder of the data files).
    explicit EstadoTrabalhos(std::filesystem::path pasta);

    // Every job's state by IDTrabalho; a missing file is an empty state. Throws StoreError when the file
    // exists but cannot be read.
    std::map<int32_t, EstadoTrabalho> Ler() const;

    // Marks the start of a run of job `idTrabalho`, keeping the job's previous state, and returns the job's lock,
    // which the run holds until its end is recorded. Throws StoreError (or std::system_error for the lock) when
    // either cannot be written.
    [[nodiscard]] platform::FileLock MarcarInicio(int32_t idTrabalho, platform::TDateTime inicio);

    // Records the run that just ended as the job's state (the mark of its start goes). `ultimoBackupBom` is taken from
    // the run when it was a success, else kept from the job's previous state. A state file that cannot be read is
    // replaced (it holds nothing that the runs would not write again). Throws StoreError when the file cannot be
    // written.
    void Registrar(EstadoTrabalho execucao);

    const std::filesystem::path &Arquivo() const { return arquivo_; }

private:
    // One read-modify-write of the file under the folder's lock.
    std::filesystem::path ArquivoTrava(int32_t idTrabalho) const;
    void AlterarEstados(const std::function<void(std::map<int32_t, EstadoTrabalho> &)> &alterar);

    std::filesystem::path arquivo_;
};

} // namespace tarvo::store
