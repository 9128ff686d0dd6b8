#pragma once
// Fixed texts of the main window's commands and dialogs.
namespace tarvo::app {

inline constexpr const char *kConfirmaExclusao = "Confirma a exclusão?";
inline constexpr const char *kLegendaMascara = "Informe a máscara:";
// Two line breaks (carriage returns) and 15 blanks before the example.
inline constexpr const char *kPromptMascara = "Por exempo:\r\r               *.doc *.exe *.mp3";
// Filters in the form description|patterns|description|patterns; "*.*" means every file.
inline constexpr const char *kFiltroDestino = "Arquivos ZIP (*.zip)|*.zip";
inline constexpr const char *kFiltroTodos = "Todos os arquivos (*.*)|*.*";
inline constexpr const char *kFiltroProgramas =
    "Programas e scripts (*.sh, *.exe, *.bat, *.cmd)|*.sh;*.exe;*.bat;*.cmd|Todos os arquivos (*.*)|*.*";
inline constexpr const char *kSemTrabalho = "Crie um trabalho de backup antes de adicionar arquivos ou pastas.";

} // namespace tarvo::app
