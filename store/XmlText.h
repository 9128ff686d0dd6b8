#pragma once
// Attribute text of the data files. The files are Windows-1252 without an encoding in their declaration;
// values are escaped the way the original writer does it: the five XML entities, and carriage return, line
// feed, tab and backslash as the character references &#013; &#010; &#009; &#092;.
#include <string>
#include <string_view>

namespace tarvo::store {

// UTF-8 text -> escaped Windows-1252 bytes for an attribute value (characters outside the code page become '?').
std::string EscapeAttribute(std::string_view utf8);

// Raw attribute bytes as they stand between the quotes (entities not yet replaced) -> UTF-8 text. Runs of
// bytes are Windows-1252; a numeric reference names a Unicode character. An unknown entity stays as written.
std::string UnescapeAttribute(std::string_view raw);

} // namespace tarvo::store
