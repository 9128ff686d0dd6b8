#include "run/VerificacaoArquivo.h"

#include "platform/Environment.h"

#include <cstdio>
#include <system_error>

namespace tarvo::run {
namespace {

using zip::TCheckProblem;
using zip::THeaderField;

const char *NomeCampo(THeaderField campo) {
    switch (campo) {
    case THeaderField::Version:
        return "versão necessária";
    case THeaderField::Flags:
        return "sinalizadores";
    case THeaderField::Method:
        return "método";
    case THeaderField::Time:
        return "hora";
    case THeaderField::Date:
        return "data";
    case THeaderField::Crc:
        return "CRC-32";
    case THeaderField::CompressedSize:
        return "tamanho comprimido";
    case THeaderField::UncompressedSize:
        return "tamanho original";
    case THeaderField::Name:
        return "nome";
    case THeaderField::None:
        break;
    }
    return "?";
}

std::string Hex8(uint64_t valor) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%08llX", static_cast<unsigned long long>(valor));
    return texto;
}

} // namespace

zip::TArchiveCheckResult VerificadorZip::Verificar(const std::string &arquivo) {
    return zip::CheckArchiveFile(arquivo, true);
}

zip::TArchiveCheckResult VerificadorZip::Verificar(const std::string &arquivo,
                                                   const std::vector<zip::TCopiedEntry> &copiadas) {
    return zip::CheckArchiveFile(arquivo, true, {}, copiadas);
}

bool VerificacaoLigada() {
    return platform::GetEnvOr(kVariavelVerificacao, "1") != "0";
}

std::string TextoProblema(const zip::TArchiveCheckResult &r) {
    switch (r.problem) {
    case TCheckProblem::None:
        return "nenhum defeito";
    case TCheckProblem::CannotOpen:
        return "não foi possível abrir: " + std::generic_category().message(r.systemError);
    case TCheckProblem::ReadError:
        return "erro de leitura: " + std::generic_category().message(r.systemError);
    case TCheckProblem::UnsupportedMethod:
        return "método de compressão " + std::to_string(r.value) + " não suportado pela verificação";
    case TCheckProblem::Encrypted:
        return "entrada cifrada, que a verificação não lê";
    case TCheckProblem::NoEndRecord:
        return "o registro final do diretório central não foi encontrado (arquivo cortado?)";
    case TCheckProblem::BadZip64Records:
        return "os registros finais Zip64 faltam ou estão ilegíveis";
    case TCheckProblem::BadDirectory:
        return "o diretório central está inconsistente";
    case TCheckProblem::EntryOutsideData:
        return "a entrada aponta para fora da área de dados";
    case TCheckProblem::BadLocalHeader:
        return "o cabeçalho local não foi encontrado";
    case TCheckProblem::HeaderDisagrees:
        return std::string("o cabeçalho local difere do diretório central (") + NomeCampo(r.field) + ")";
    case TCheckProblem::BadCompressedData:
        return "os dados comprimidos estão danificados";
    case TCheckProblem::WrongSize:
        return "tamanho esperado " + std::to_string(r.expected) + " bytes, obtido " + std::to_string(r.actual);
    case TCheckProblem::WrongCrc:
        return "CRC-32 esperado " + Hex8(r.expected) + ", obtido " + Hex8(r.actual);
    }
    return "defeito desconhecido";
}

std::string TextoAviso(const zip::TCheckWarning &aviso) {
    const std::string entrada = aviso.entryName.empty() ? "" : " na entrada \"" + aviso.entryName + "\"";
    switch (aviso.kind) {
    case zip::TCheckWarningKind::BytesAfterEnd:
        return "Aviso: " + std::to_string(aviso.value) + " bytes após o registro final do diretório central.";
    case zip::TCheckWarningKind::CommentPastEnd:
        return "Aviso: o comentário do arquivo passa " + std::to_string(aviso.value) + " bytes do fim do arquivo.";
    case zip::TCheckWarningKind::PaddedExtraField:
        return "Aviso: campos extras com preenchimento" + entrada + ".";
    case zip::TCheckWarningKind::LocalTimeDiffers:
        return "Aviso: a data do cabeçalho local difere da do diretório central" + entrada + ".";
    }
    return "Aviso.";
}

std::string TextoVerificacao(const zip::TArchiveCheckResult &r, const std::string &arquivo) {
    if (r.Valid())
        return "Verificado: " + std::to_string(r.files) + " arquivos íntegros.";
    if (r.Unreadable() && r.entryName.empty())
        return "Falha na verificação: não foi possível ler " + arquivo + " (" + TextoProblema(r) + ").";
    std::string texto = "Falha na verificação: " + arquivo;
    texto += r.Unreadable() ? " não pôde ser verificado" : " está danificado";
    if (!r.entryName.empty())
        texto += "; primeira entrada com defeito: \"" + r.entryName + "\"";
    return texto + " (" + TextoProblema(r) + ").";
}

} // namespace tarvo::run
