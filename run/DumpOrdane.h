#pragma once
// The Ordane database dump: the before-command that the wizard writes into an Ordane job, a call of
// PostgreSQL's pg_dump that writes the database in the custom format to "Ordane.backup" in the user's
// temporary folder, which the same job then archives.
#include "store/Table.h"

#include <functional>
#include <string>

namespace tarvo::run {

// The Ordane database's connection values, filled by the wizard from the product's configuration file.
struct TOrdaneParams {
    std::string Servidor;
    std::string Usuario;
    std::string Banco;
    std::string Senha;

    static TOrdaneParams &Instancia(); // the program's one instance
};

// The dump file: PastaTemporaria() + "Ordane.backup".
std::string ArquivoDumpOrdane();

// The major version of a pg_dump program (asked with --version); 0 when it cannot be told.
int VersaoPrincipalPgDump(const std::string &pgDump);

// The parameter text of the dump command. `ignorarVersao` adds pg_dump's old "-i" switch, which pg_dump 9
// and later refuse. Values that the shell-style word splitting would break apart or reinterpret are quoted,
// so each value stays one word of the command.
std::string ParametrosDumpOrdane(const TOrdaneParams &params, bool ignorarVersao);
// Whether a command's parameter text writes the dump file (the parameters ParametrosDumpOrdane made).
bool ParametrosGravamDumpOrdane(const std::string &parametros);

// Where pg_dump is looked for: below `raiz` (normally /usr/lib/postgresql), the one of the highest version folder
// (15 before 9.6, 9.6 before 8.3); then each folder of PATH. Empty when not found.
std::string LocalizarPgDump(const std::function<void()> &processarEventos = {},
                            const std::string &raiz = "/usr/lib/postgresql");

// Writes the dump command into the current row of `trabalhos` for `evento` ("Before"): program (possibly
// empty), parameters and wait = true. Leaves the row in edit mode (the caller stores it). With ativo false
// nothing changes.
void ConfigurarDumpOrdane(store::Table &trabalhos, const std::string &evento, bool ativo,
                          const TOrdaneParams &params = TOrdaneParams::Instancia(),
                          const std::function<void()> &processarEventos = {});

} // namespace tarvo::run
