#include "wizard/PastaBackup.h"

#include "platform/Environment.h"

namespace tarvo::wizard {

std::filesystem::path PastaBackupPosto() {
    return platform::HomeFolder() / "Tarvo Backup" / "Posto";
}

std::string NomeArquivoSaida(Produto produto, const std::string &servidor) {
    const std::string final = produto == Produto::Ordane ? servidor + "-ordane.zip" : std::string("kelt.zip");
    return PastaBackupPosto().string() + "/backup-" + final;
}

std::string MontarArquivoSaida(Produto produto, const std::string &servidor) {
    std::filesystem::create_directories(PastaBackupPosto());
    return NomeArquivoSaida(produto, servidor);
}

} // namespace tarvo::wizard
