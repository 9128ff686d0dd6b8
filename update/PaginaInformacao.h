#pragma once
// The update information page: a text read line by line, where an item is a line holding
//   META NAME="tag" ... CONTENT="value"
// with "META NAME" in capitals right before the equals sign and "CONTENT=" in any letter case after the tag
// name. Values are cut to 255 characters. When a tag appears twice, the later line wins.
#include <map>
#include <string>
#include <string_view>

namespace tarvo::update {

// The tags the system reads (TagInfo).
inline constexpr const char *kTagProduto = "mxProduct";
inline constexpr const char *kTagVersao = "mxVersion";
inline constexpr const char *kTagDownload = "mxDownload";
inline constexpr const char *kTagNomeCliente = "mxClientSideName";
inline constexpr const char *kTagParametros = "mxRunParameters";
inline constexpr const char *kTagRedirecionamento = "mxRedirection";
inline constexpr const char *kTagAutor = "mxAuthor";
inline constexpr const char *kTagEmail = "mxEmail";

inline constexpr size_t kTamanhoMaximoValor = 255;

using TagsPagina = std::map<std::string, std::string, std::less<>>;

// Every tagged line of the page, by tag name (compared exactly).
TagsPagina LerTagsPagina(std::string_view pagina);

} // namespace tarvo::update
