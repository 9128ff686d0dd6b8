#pragma once
// Where the wizard's jobs keep their archives: the folder "Tarvo Backup/Posto" under the user's home, and the
// archive name of each product in it.
#include <filesystem>
#include <string>

namespace tarvo::wizard {

enum class Produto { Kelt, Ordane };

// <home>/Tarvo Backup/Posto (not created).
std::filesystem::path PastaBackupPosto();

// The archive name (ArquivoSaida) of a product: the backup folder, "/backup-", then the Ordane server name
// and "-ordane.zip" (a "/" in the server name becomes "_"), or "kelt.zip". The run puts its time stamp before the
// file name.
std::string NomeArquivoSaida(Produto produto, const std::string &servidor);

// MontarArquivoSaida: creates the backup folder with any missing parents and returns NomeArquivoSaida.
// Throws std::filesystem::filesystem_error when the folder cannot be created.
std::string MontarArquivoSaida(Produto produto, const std::string &servidor);

} // namespace tarvo::wizard
