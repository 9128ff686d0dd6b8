// --verificar ARQUIVO: reads an archive back whole (the check each run makes after writing) and says whether it
// is sound: exit 0 valid, 1 damaged, 2 unreadable or bad usage.
#include "app/cli/ComandosHeadless.h"

#include "platform/PrintableText.h"
#include "run/VerificacaoArquivo.h"

#include <ostream>

namespace tarvo::cli {

int ComandoVerificar(const Argumentos &args, std::ostream &out, std::ostream &err) {
    if (args.size() != 1 || args[0].empty()) {
        err << "Uso: TarvoBackup --verificar ARQUIVO\n";
        return 2;
    }
    // An old archive is read from wherever it lies; only a just-written one needs its pages dropped first.
    const zip::ArchiveCheckResult resultado = zip::CheckArchiveFile(args[0], false);
    for (const zip::CheckWarning &aviso : resultado.warnings)
        out << platform::PrintableText(run::TextoAviso(aviso)) << '\n';
    const std::string linha = platform::PrintableText(run::TextoVerificacao(resultado, args[0]));
    if (resultado.Valid()) {
        out << linha << '\n';
        return 0;
    }
    err << linha << '\n';
    return resultado.Unreadable() ? 2 : 1;
}

} // namespace tarvo::cli
