#include "wizard/PastaBackup.h"

#include "platform/Environment.h"

namespace tarvo::wizard {

std::filesystem::path PastaBackupPosto() {
    return platform::HomeFolder() / "Tarvo Backup" / "Posto";
}

std::string NomeArquivoSaida(Produto produto, const std::string &servidor) {
    // The server's name comes from the product's configuration file: it is part of the file's name, never a
    // folder ("../../x" would put the archives, and their retention, anywhere).
    std::string nomeServidor = servidor;
    for (char &c : nomeServidor)
        if (c == '/')
            c = '_';
    const std::string final = produto == Produto::Ordane ? nomeServidor + "-ordane.zip" : std::string("kelt.zip");
    return PastaBackupPosto().string() + "/backup-" + final;
}

std::string MontarArquivoSaida(Produto produto, const std::string &servidor) {
    std::filesystem::create_directories(PastaBackupPosto());
    return NomeArquivoSaida(produto, servidor);
}

} // namespace tarvo::wizard
