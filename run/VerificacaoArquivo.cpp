/*
 * Runs the ZIP check behind VerificadorArquivo and turns its result into Portuguese report lines.
 * Both VerificadorZip overloads call zip::CheckArchiveFile with true as the second argument, and
 * the second overload also passes the copied entries. TextoVerificacao builds the verdict line
 * from an ArchiveCheckResult and uses TextoProblema for the fault. TextoAviso formats one warning
 * at a time. VerificacaoLigada reads the environment switch with "1" as the default, so only the
 * exact text "0" turns the check off.
 */
#include "run/VerificacaoArquivo.h"

#include "platform/Environment.h"

#include <cstdio>
#include <system_error>

namespace tarvo::run {
namespace {

using zip::CheckProblem;
using zip::HeaderField;

// Names the header field that TextoProblema reports for HeaderDisagrees; None, and any value
// outside the listed cases, falls through to "?".
const char *NomeCampo(HeaderField campo) {
    switch (campo) {
    case HeaderField::Version:
        return "versão necessária";
    case HeaderField::Flags:
        return "sinalizadores";
    case HeaderField::Method:
        return "método";
    case HeaderField::Time:
        return "hora";
    case HeaderField::Date:
        return "data";
    case HeaderField::Crc:
        return "CRC-32";
    case HeaderField::CompressedSize:
        return "tamanho comprimido";
    case HeaderField::UncompressedSize:
        return "tamanho original";
    case HeaderField::Name:
        return "nome";
    case HeaderField::None:
        break;
    }
    return "?";
}

// Upper-case hex padded with zeros to at least eight digits, as TextoProblema shows CRC-32 values:
// 0x1A2B3C4D gives "1A2B3C4D", and 0 gives "00000000".
std::string Hex8(uint64_t valor) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%08llX", static_cast<unsigned long long>(valor));
    return texto;
}

} // namespace

zip::ArchiveCheckResult VerificadorZip::Verificar(const std::string &arquivo) {
    return zip::CheckArchiveFile(arquivo, true);
}

zip::ArchiveCheckResult VerificadorZip::Verificar(const std::string &arquivo,
                                                  const std::vector<zip::TCopiedEntry> &copiadas) {
    // Passes {} for the third parameter so the copied entries reach the fourth; this call differs
    // from the one-argument overload only by the copies.
    return zip::CheckArchiveFile(arquivo, true, {}, copiadas);
}

bool VerificacaoLigada() {
    // An unset variable yields "1" and the check stays on; any set value other than exactly "0",
    // such as "00" or "false", also leaves it on.
    return platform::GetEnvOr(kVariavelVerificacao, "1") != "0";
}

std::string TextoProblema(const zip::ArchiveCheckResult &r) {
    switch (r.problem) {
    case CheckProblem::None:
        return "nenhum defeito";
    case CheckProblem::CannotOpen:
        // systemError is read as a generic errno-style code here and for ReadError, so its text
        // comes from the standard library's generic category.
        return "não foi possível abrir: " + std::generic_category().message(r.systemError);
    case CheckProblem::ReadError:
        return "erro de leitura: " + std::generic_category().message(r.systemError);
    case CheckProblem::UnsupportedMethod:
        // r.value carries the compression method number for this case.
        return "método de compressão " + std::to_string(r.value) + " não suportado pela verificação";
    case CheckProblem::Encrypted:
        return "entrada cifrada, que a verificação não lê";
    case CheckProblem::NoEndRecord:
        return "o registro final do diretório central não foi encontrado (arquivo cortado?)";
    case CheckProblem::BadZip64Records:
        return "os registros finais Zip64 faltam ou estão ilegíveis";
    case CheckProblem::BadDirectory:
        return "o diretório central está inconsistente";
    case CheckProblem::EntryOutsideData:
        return "a entrada aponta para fora da área de dados";
    case CheckProblem::BadLocalHeader:
        return "o cabeçalho local não foi encontrado";
    case CheckProblem::HeaderDisagrees:
        // Only this case reads r.field; NomeCampo turns it into the field's name inside the
        // parenthesis.
        return std::string("o cabeçalho local difere do diretório central (") + NomeCampo(r.field) + ")";
    case CheckProblem::BadCompressedData:
        return "os dados comprimidos estão danificados";
    case CheckProblem::WrongSize:
        // expected and actual are byte counts here, shown in decimal; for WrongCrc the same two
        // fields hold checksums and are shown as eight-digit hex.
        return "tamanho esperado " + std::to_string(r.expected) + " bytes, obtido " + std::to_string(r.actual);
    case CheckProblem::WrongCrc:
        return "CRC-32 esperado " + Hex8(r.expected) + ", obtido " + Hex8(r.actual);
    }
    // Reached only for a problem value outside the cases above, since every listed case returns.
    return "defeito desconhecido";
}

std::string TextoAviso(const zip::CheckWarning &aviso) {
    // Built once before the switch; only the two per-entry warnings append it, and a warning with
    // no entry name gets no suffix.
    const std::string entrada = aviso.entryName.empty() ? "" : " na entrada \"" + aviso.entryName + "\"";
    switch (aviso.kind) {
    // For the two archive-wide kinds, aviso.value is a byte count and the entry name is not used.
    case zip::CheckWarningKind::BytesAfterEnd:
        return "Aviso: " + std::to_string(aviso.value) + " bytes após o registro final do diretório central.";
    case zip::CheckWarningKind::CommentPastEnd:
        return "Aviso: o comentário do arquivo passa " + std::to_string(aviso.value) + " bytes do fim do arquivo.";
    case zip::CheckWarningKind::PaddedExtraField:
        return "Aviso: campos extras com preenchimento" + entrada + ".";
    case zip::CheckWarningKind::LocalTimeDiffers:
        return "Aviso: a data do cabeçalho local difere da do diretório central" + entrada + ".";
    }
    return "Aviso.";
}

std::string TextoVerificacao(const zip::ArchiveCheckResult &r, const std::string &arquivo) {
    // A valid result reports only the count in r.files.
    if (r.Valid())
        return "Verificado: " + std::to_string(r.files) + " arquivos íntegros.";
    // When the check could not read the archive and names no entry, the message names the file
    // alone, with the problem in parentheses, e.g. "não foi possível ler <arquivo> (não foi
    // possível abrir: ...)".
    if (r.Unreadable() && r.entryName.empty())
        return "Falha na verificação: não foi possível ler " + arquivo + " (" + TextoProblema(r) + ").";
    std::string texto = "Falha na verificação: " + arquivo;
    // Unreadable picks "não pôde ser verificado" over "está danificado", so a read failure tied to
    // one entry is not reported as damage.
    texto += r.Unreadable() ? " não pôde ser verificado" : " está danificado";
    if (!r.entryName.empty())
        texto += "; primeira entrada com defeito: \"" + r.entryName + "\"";
    return texto + " (" + TextoProblema(r) + ").";
}

} // namespace tarvo::run
