#pragma once
// Attribute text of the data files. The files are Windows-1252 without an encoding in their declaration;
// values are escaped the way the original writer does it: the five XML entities, and carriage return, line
// feed, tab and backslash as the character references &#013; &#010; &#009; &#092;.
#include <string>
#include <string_view>

namespace tarvo::store {

enum class TextEncoding { Windows1252, Utf8 };

// UTF-8 text -> escaped Windows-1252 bytes for an attribute value. A character outside the code page is written
// as a character reference (&#8364; style), so nothing is lost and any XML reader gets it back.
std::string EscapeAttribute(std::string_view utf8);

// Raw attribute bytes as they stand between the quotes (entities not yet replaced) -> UTF-8 text. Runs of
// bytes are in `encoding` (the file's declared one); a numeric reference names a Unicode character. An unknown
// entity stays as written.
std::string UnescapeAttribute(std::string_view raw, TextEncoding encoding = TextEncoding::Windows1252);

} // namespace tarvo::store
