#pragma once
// The job store: the job table dsListaTrabalhos (Jobs.xml), the file-entry table dsListaArquivos (Files.xml,
// a detail of the current job by IDTrabalho) and the settings table dsConfig (Config.xml).
//
// Field names are the ones in the data files ("Descricao", "DataProxBak", "IDTrabalho", "ArquivoSaida", ...).
// The job table's active order is by DataProxBak, earliest first; UsarOrdemFisica(true) switches to the order
// in which rows were added while a caller rewrites DataProxBak of every row.
//
// Stored changes are written to the files atomically after every post or delete and when the tables close,
// so a kill never loses a posted change and never leaves half a file.
#include "store/Table.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::store {

// Asks the user for a destination archive path; nullopt when the dialog is cancelled. The window passes a Qt
// dialog; tests and the command line pass their own.
class DestinationDialog {
public:
    virtual ~DestinationDialog() = default;
    virtual std::optional<std::string> EscolherArquivo() = 0;
};

class JobStore {
public:
    // The data files live in `folder` (the program folder in the program).
    explicit JobStore(std::filesystem::path folder);
    ~JobStore();
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    Table& Trabalhos();   // dsListaTrabalhos
    Table& Arquivos();    // dsListaArquivos: only the current job's entries
    Table& Config();      // dsConfig

    // abrir=true: (re)open the three tables from their files; false: close them, writing what changed.
    // A file that cannot be read leaves its table closed and is never overwritten; the error is returned in
    // ErrosAbertura() (one message per table) so the caller can report it.
    void AbrirArquivosDados(bool abrir);
    const std::vector<std::string>& ErrosAbertura() const;

    int32_t MaiorIdTrabalho();
    void AdicionarEntrada(const std::string& caminho, bool pasta, bool subpastas, bool doAssistente);
    bool EscolherDestino(DestinationDialog& dialog);

    // Physical order (order of addition) instead of the next-run order.
    void UsarOrdemFisica(bool fisica);

    // True while any of the three tables is in edit or insert state.
    bool EmEdicao() const;

    // Called with (table, new state) on every state change of any of the three tables.
    std::function<void(Table&, TableState)> OnStateChange;

    // The clock used for new-row defaults (DataProxBak = now).
    void SetClock(const platform::Clock* clock);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tarvo::store
