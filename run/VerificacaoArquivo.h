#pragma once
// Reading each archive back right after the run wrote it, and the texts that report the verdict. The run
// reaches the check through VerificadorArquivo, so a test can stand between the commit and the check (and
// damage the archive there), and the program can leave the check out.
#include "zip/ArchiveCheck.h"

#include <string>
#include <vector>

namespace tarvo::run {

class VerificadorArquivo {
public:
    virtual ~VerificadorArquivo() = default;
    // Checks the archive at `arquivo` (full path) as it lies on the disk.
    virtual zip::ArchiveCheckResult Verificar(const std::string &arquivo) = 0;
    // The same, with the entries the writer copied from a checked archive, whose data is checked by the CRC-32
    // of their compressed bytes (zip::TCopiedEntry). A check that cannot do so inflates them like the others.
    virtual zip::ArchiveCheckResult Verificar(const std::string &arquivo, const std::vector<zip::TCopiedEntry> &) {
        return Verificar(arquivo);
    }
};

// The ZIP check of the archiver's own names (CP850 / Windows-1252), reading from the disk.
class VerificadorZip final : public VerificadorArquivo {
public:
    zip::ArchiveCheckResult Verificar(const std::string &arquivo) override;
    zip::ArchiveCheckResult Verificar(const std::string &arquivo,
                                      const std::vector<zip::TCopiedEntry> &copiadas) override;
};

// Whether the run checks each archive after writing it: on unless the environment variable
// TARVO_VERIFICAR_ARQUIVOS is "0" (measurements of the check's cost switch it off).
bool VerificacaoLigada();
inline constexpr const char *kVariavelVerificacao = "TARVO_VERIFICAR_ARQUIVOS";

// "Verificado: N arquivos íntegros." for a sound archive (N: its entries that are files); otherwise one line
// naming the archive, the first faulty entry and what is wrong with it.
std::string TextoVerificacao(const zip::ArchiveCheckResult &resultado, const std::string &arquivo);

// A harmless irregularity the check passed over, naming it ("Aviso: 3 bytes após o registro final").
std::string TextoAviso(const zip::CheckWarning &aviso);

// What is wrong, in a few words ("CRC-32 esperado 1A2B3C4D, obtido 00000000").
std::string TextoProblema(const zip::ArchiveCheckResult &resultado);

} // namespace tarvo::run
