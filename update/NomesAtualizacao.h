#pragma once
// The file names of the self-replacement, in the program folder: the installed program and the downloaded
// update, which acts as its own installer when started under that name.
namespace tarvo::update {

#ifdef _WIN32
inline constexpr const char *kProgramaInstalado = "TarvoBackup.exe";
inline constexpr const char *kArquivoAtualizacao = "$update.exe";
#else
inline constexpr const char *kProgramaInstalado = "TarvoBackup";
inline constexpr const char *kArquivoAtualizacao = "$update";
#endif

} // namespace tarvo::update
