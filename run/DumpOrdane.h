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

// The libpq connection string that names the database `banco` and nothing else ("dbname='...'", quoted).
std::string ConexaoBanco(const std::string &banco);

// The parameter text of the dump command. `ignorarVersao` adds pg_dump's old "-i" switch, which pg_dump 9
// and later refuse. The values come from a file the program does not control: each stays one word of the
// command (quoted where the shell-style word splitting would break it apart), the server and the user as the
// argument of their long options, the database as a connection string after "--", so none of them can become
// an option of pg_dump or a key of the connection. The port is fixed.
std::string ParametrosDumpOrdane(const TOrdaneParams &params, bool ignorarVersao);
// Makes the dump file the program's own before pg_dump writes it: a new empty file, readable by the user
// alone, created where nothing stood (an old file or a link in its place is removed, never followed), in a
// folder no other user can change. Empty when done; otherwise why it could not be.
std::string PrepararArquivoDumpOrdane();
// Whether a command's parameter text writes the dump file (the parameters ParametrosDumpOrdane made).
bool ParametrosGravamDumpOrdane(const std::string &parametros);

// Where pg_dump is looked for: below `raiz` (normally /usr/lib/postgresql), the one of the highest version folder
// (15 before 9.6, 9.6 before 8.3); then each folder of PATH. Empty when not found.
std::string LocalizarPgDump(const std::function<void()> &processarEventos = {},
                            const std::string &raiz = "/usr/lib/postgresql");

inline constexpr size_t kMaxParametrosEvento = 255; // characters of an event's parameter field

// Writes the dump command into the current row of `trabalhos` for `evento` ("Before"): program (possibly
// empty), parameters and wait = true. Leaves the row in edit mode (the caller stores it). With ativo false
// nothing changes. Throws std::runtime_error, changing nothing, when the parameter text would not fit its
// field.
void ConfigurarDumpOrdane(store::Table &trabalhos, const std::string &evento, bool ativo,
                          const TOrdaneParams &params = TOrdaneParams::Instancia(),
                          const std::function<void()> &processarEventos = {});

} // namespace tarvo::run
