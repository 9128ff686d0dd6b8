#pragma once
// Values of the records' fields that mean something of their own.
#include <cstdint>

namespace tarvo::store {

// FileMaxCount of "máximo": one thousand million archives, in practice every archive is kept.
inline constexpr int32_t kManterTodosArquivos = 1000000000;
// Mascara of a folder entry that takes every file: the entries "Adicionar pasta" and the wizard add, and the
// answer that an empty mask becomes.
inline constexpr const char *kMascaraTodos = "*.*";
// Mascara of a single file the wizard added: the run stores it without its path.
inline constexpr const char *kMascaraArquivoAssistente = "[Wizard]";

} // namespace tarvo::store
